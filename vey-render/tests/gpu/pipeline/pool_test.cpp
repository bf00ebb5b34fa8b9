// The pipeline build pool on the device: worker counts, job order, build times, optional and
// required failures, panics, stops and the cache save.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <mutex>
#include <thread>

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/logging/subscriber.hpp"
#include "vey-common/src/thread/identity.hpp"
#include "vey-common/tests/logging/capture.hpp"
#include "vey-common/tests/scratch_folder.hpp"
#include "vey-render/src/cull/pass.hpp"
#include "vey-render/src/kernels/kernels.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/src/render_pipeline.hpp"
#include "vey-render/tests/support/gpu_test.hpp"

namespace vey_render::pipeline {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vk::test::GpuTest;
using vey_common::isolation::Panicked;
using vey_common::isolation::tree::SpawnTree;
using vey_common::isolation::tree::SpawnTreeNode;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The tree needs a value type for its root; these tests only spawn workers under it, so the value
// carries nothing.
struct Unit {};

// Runs pools under a spawn tree of its own, on a clock that only the jobs advance. The jobs
// capture the fixture and write to `built_`, `threads_` and `clock_` from worker threads, so the
// workers have to end before the members go; `TearDown` sees to that.
class PoolTest : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    tree_.emplace(
        SpawnTree<Unit>::make(recorded_, "pipeline", [](SpawnTreeNode) -> std::expected<Unit, int> { return Unit{}; })
            .value());
  }
  void TearDown() override {
    // A test that ended the tree itself has already reset it, hence the check. The tree ends
    // before the base's teardown because the workers build with the device.
    if (tree_) tree_->finish_dropping(5s);
    tree_.reset();
    GpuTest::TearDown();
  }

  // A job that notes its label (and its thread's name) and returns an unbuilt pipeline.
  PipelineJob quick(std::string_view label, std::chrono::nanoseconds takes = 1ns) {
    // Each job gets a fresh slot, which the test can share to see the result arrive. The lambda
    // holds the label as a view, so the text must outlive the job's run; the tests pass literals.
    return PipelineJob{std::make_shared<Slot<vk::ComputePipeline>>(),
                       [this, label, takes](const PipelineContext&) -> Built {
                         {
                           // Several workers can run quick jobs at once. The note is made before
                           // the clock moves, so `built_` gives the order in which jobs were
                           // started.
                           std::lock_guard lock(mutex_);
                           built_.emplace_back(label);
                           threads_.push_back(vey_common::thread::this_thread_name());
                         }
                         // This stands in for build time: the pool reads the same clock through
                         // `options`, so a job with `takes` of 4ns is measured as 4ns. That is
                         // exact only with one worker, since a job running beside it would add its
                         // own time; tests that compare saved times therefore pass two processors.
                         clock_ += takes.count();
                         return vk::ComputePipeline{};
                       },
                       label, false};
  }
  // Quick jobs of `labels`, their slots appended to `slots`.
  std::vector<PipelineJob> quick_jobs(std::initializer_list<std::string_view> labels, std::vector<ComputeSlot>& slots) {
    std::vector<PipelineJob> jobs;
    for (const std::string_view label : labels) {
      // The slot is copied out as a shared pointer before the jobs are moved into the pool, so the
      // test can watch it afterwards.
      jobs.push_back(quick(label));
      slots.push_back(std::get<ComputeSlot>(jobs.back().slot));
    }
    return jobs;
  }
  // A job whose pipeline names an entry point the module lacks: a real validation error.
  static PipelineJob missing(std::string_view label, bool optional) {
    // `optional` decides what the failure does: a required one ends the pool with
    // `PipelineFailed`, an optional one is only listed in a successful outcome.
    return PipelineJob{std::make_shared<Slot<vk::ComputePipeline>>(),
                       [](const PipelineContext& c) -> Built {
                         return render_pipeline::compute_pipeline(c, shader::Module::cull, "no_such_kernel", {});
                       },
                       label, optional};
  }
  // A job that waits until `gate` opens.
  PipelineJob blocking(std::string_view label, std::latch& gate) {
    // Unlike a quick job it doesn't note its label, so `built()` stays empty even after it has
    // run. `entered_` counts from one, so a test can use only one job of this kind. The gate is
    // held by reference and must outlive the worker.
    return PipelineJob{std::make_shared<Slot<vk::ComputePipeline>>(),
                       [&gate, this](const PipelineContext&) -> Built {
                         entered_.count_down();
                         gate.wait();
                         return vk::ComputePipeline{};
                       },
                       label, false};
  }

  // Takes the processor count from the test, so the number of workers doesn't depend on the
  // machine the test runs on.
  [[nodiscard]] SpawnOptions options(unsigned processors) {
    SpawnOptions o;
    o.processors = processors;
    // The pool's timing comes from the fixture's counter and not from real time, which makes the
    // saved build times exact numbers.
    o.now = [this] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(clock_.load())); };
    return o;
  }
  // Opens a cache folder under a made-up adapter and build key, with no driver cache beside it.
  // Given times are the ones the pool orders its jobs by; with none, every job counts as untimed.
  [[nodiscard]] std::optional<cache::OpenCache> cache(cache::Times times = {}) {
    const cache::CacheKey key{cache::AdapterKey{"test adapter", "", "", 1, 2, vk::Backend::Vulkan},
                              cache::BuildKey{"vey-client", 7}};
    auto dir = cache::CacheDir::open(root_, key);
    EXPECT_TRUE(dir);
    // Kept for `saved_times`, which reads from this folder after the pool has taken the cache.
    dir_ = dir->dir;
    if (!times.empty()) {
      EXPECT_TRUE(dir->save(std::nullopt, times));
      dir->times = times;
    }
    // Saving `times` above wrote this file. With it gone, a file found after the run can only be
    // the pool's own, and a missing one means that the pool saved nothing.
    fs::remove(dir_ / "build-times.txt");
    return cache::OpenCache{std::move(*dir), std::nullopt};
  }
  [[nodiscard]] std::expected<Pool, vey_common::isolation::SpawnError> start(std::vector<PipelineJob> jobs,
                                                                            std::optional<cache::OpenCache> c,
                                                                            SpawnOptions o) {
    return spawn(tree_->root(), std::move(jobs), *device_, std::move(c), std::move(o));
  }
  // Asks the pool once per millisecond until it reports its outcome.
  static Outcome outcome(Pool& pool) {
    // Polls against real time, as the fixture's clock stands still while no job runs. The outcome
    // is handed out once, so a later `try_join` by the test is expected to give nothing.
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      if (auto o = pool.try_join()) return std::move(*o);
      std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "the pool never ended";
    // The test has already failed here; an empty success only gives the caller something to go on
    // with.
    return std::vector<quality::FeatureOff>{};
  }
  // A missing file gives `nullopt`, which keeps "never saved" apart from a file that was saved
  // empty. Only meaningful after `cache()` has set `dir_`.
  [[nodiscard]] std::optional<std::string> saved_times() const {
    std::ifstream in(dir_ / "build-times.txt");
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Copies under the lock, so a test may look while workers are still adding labels.
  std::vector<std::string> built() {
    std::lock_guard lock(mutex_);
    return built_;
  }

  // Declared before `tree_`, which is made with it: members are destroyed in reverse order, so the
  // record outlasts the tree.
  vey_common::isolation::record::StuckRecord record_ =
      vey_common::isolation::record::StuckRecord::make([] {}, 1s).value();
  std::shared_ptr<vey_common::isolation::record::Recorded> recorded_ = record_.recorded();
  std::optional<SpawnTree<Unit>> tree_;
  // Goes after TearDown, whose end of the tree ends the workers that log into it.
  std::optional<vey_common::logging::testing::CapturedOnEveryThread> everywhere_;
  // The cache folder is this test's alone: a test that breaks it (a file where its folder was) or
  // saves into it leaves nothing for the next.
  const vey_common::testing::ScratchFolder scratch_{"vey-pipeline-cache"};
  // Built from `scratch_`, so it has to stay declared after it.
  const fs::path root_ = scratch_.path / "pipeline-cache";
  fs::path dir_;
  // Fake time in nanoseconds, advanced only by quick jobs. Atomic because workers add to it while
  // others read it through `options`.
  std::atomic<std::int64_t> clock_{1'000'000};
  // Guards `built_` and `threads_`.
  std::mutex mutex_;
  std::vector<std::string> built_;
  std::vector<std::string> threads_;
  // Opens once a blocking job is running on a worker, so a test can act in the middle of a build.
  std::latch entered_{1};
};

TEST(WorkerCountTest, TwoProcessorsAreLeftToTheRestOfTheProcess) {
  struct Case {
    std::size_t jobs;
    unsigned processors;
    std::size_t workers;
  };
  // The count is the processors less two, capped by the jobs and never below one: 40 jobs on 4
  // processors give 2, and 3 jobs on 8 give 3. With 0 or 1 processors the subtraction must not
  // wrap around as unsigned; both give 1.
  for (const Case c : {Case{6, 8, 6}, Case{40, 8, 6}, Case{3, 8, 3}, Case{40, 2, 1}, Case{40, 3, 1}, Case{40, 4, 2},
                       Case{0, 8, 1}, Case{5, 1, 1}, Case{5, 0, 1}}) {
    EXPECT_EQ(worker_count(c.jobs, c.processors), c.workers) << c.jobs << " jobs, " << c.processors << " processors";
  }
}

TEST_F(PoolTest, WorkersAreNamedBuildAndCountedFromTheProcessors) {
  std::vector<PipelineJob> jobs;
  for (std::string_view l : {"a", "b", "c", "d", "e", "f", "g", "h"}) jobs.push_back(quick(l));
  auto pool = start(std::move(jobs), std::nullopt, options(8));
  ASSERT_TRUE(pool);
  // Eight jobs on eight processors: 8 - 2 = 6 workers.
  EXPECT_EQ(pool->workers(), 6u);
  const auto o = outcome(*pool);
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->empty());
  EXPECT_EQ(pool->state(), PoolState::Done);
  EXPECT_FALSE(pool->try_join()) << "the outcome is handed out once";
  std::lock_guard lock(mutex_);
  // One name is noted per job and not per worker, so six workers leave eight names, some of them
  // repeated.
  EXPECT_EQ(threads_.size(), 8u);
  // Spawned as "build"; the tree tells same-named siblings apart with "#n" in the name it gives.
  for (const auto& name : threads_) EXPECT_THAT(name, ::testing::MatchesRegex("build(#[0-9]+)?")) << name;
}

// A pool that only loads (every job's code in the driver's cache) starts at most kLoadingWorkers,
// and leaves no processor to the rest of the process: two processors get two workers.
TEST(WorkerCountTest, APoolThatOnlyLoadsStartsAtMostTheLoadingWorkers) {
  struct Case {
    std::size_t jobs;
    unsigned processors;
    std::size_t workers;
  };
  // The third argument to `worker_count` says that the pool only loads. Three processors give 2
  // here where a building pool gets 1, and 64 processors give no more than 8 do. No jobs or no
  // processors still give one worker.
  for (const Case c : {Case{40, 8, kLoadingWorkers}, Case{40, 64, kLoadingWorkers}, Case{1, 8, 1}, Case{40, 3, 2},
                       Case{40, 2, 2}, Case{40, 1, 1}, Case{40, 0, 1}, Case{0, 8, 1}}) {
    EXPECT_EQ(worker_count(c.jobs, c.processors, true), c.workers) << c.jobs << " jobs, " << c.processors << " processors";
  }
}

// On the test's CPU device, a pool whose every job may settle at its start only loads; one job held
// back (its code still compiled ahead), or no rule for settling at all, leaves the full count.
TEST_F(PoolTest, AllJobsSettlingAtOnceOnACpuDeviceStartFewerWorkers) {
  // The smaller count is expected of a CPU device only, so on another kind of device the cases
  // below would not apply.
  ASSERT_EQ(device_->adapter_info().device_type, vk::DeviceType::Cpu);
  struct Case {
    std::string name;
    std::function<bool(std::size_t)> may_settle;
    std::size_t workers;
  };
  // Eight jobs run on eight processors, so the full count is 6. Index 7 is the last job, "h":
  // holding back that one is enough to bring the full count back.
  const std::vector<Case> cases{
      {"every job may settle", [](std::size_t) { return true; }, kLoadingWorkers},
      {"the last job is held back", [](std::size_t job) { return job != 7; }, 6},
      {"no settling rule", nullptr, 6},
  };
  for (const Case& c : cases) {
    std::vector<PipelineJob> jobs;
    for (std::string_view l : {"a", "b", "c", "d", "e", "f", "g", "h"}) jobs.push_back(quick(l));
    SpawnOptions o = options(8);
    std::atomic<bool> released = false;
    // An empty rule must reach the pool as no rule. Wrapped in the lambda it would look like a set
    // one, and calling it would throw `std::bad_function_call`.
    if (c.may_settle) {
      o.may_settle = [&released, rule = c.may_settle](std::size_t job) { return released.load() || rule(job); };
    }
    o.settle_poll = 1ms;
    auto pool = start(std::move(jobs), std::nullopt, std::move(o));
    ASSERT_TRUE(pool) << c.name;
    EXPECT_EQ(pool->workers(), c.workers) << c.name;
    // The worker count has been checked by now. Without this the held-back job would never settle
    // and `outcome` would run into its time limit.
    released = true;
    EXPECT_TRUE(outcome(*pool)) << c.name;
  }
}

TEST_F(PoolTest, NoJobsEndsAtOnceWithAnEmptyListAndSavesNothing) {
  auto pool = start({}, cache(), options(8));
  ASSERT_TRUE(pool);
  // With nothing to build there is still one worker, and the pool ends as an ordinary success. The
  // cache handed in stays unwritten.
  EXPECT_EQ(pool->workers(), 1u);
  const auto o = outcome(*pool);
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->empty());
  EXPECT_EQ(saved_times(), std::nullopt);
}

TEST_F(PoolTest, WithoutACacheTheAppendOrderStands) {
  std::vector<PipelineJob> jobs;
  for (std::string_view l : {"upload_ships", "sky", "aim", "scan"}) jobs.push_back(quick(l));
  // Two processors give one worker, so the order in `built_` is the queue's order. With more
  // workers it would depend on which thread ran first.
  auto pool = start(std::move(jobs), std::nullopt, options(2));
  ASSERT_TRUE(pool);
  ASSERT_TRUE(outcome(*pool));
  EXPECT_THAT(built(), ElementsAre("upload_ships", "sky", "aim", "scan"));
}

TEST_F(PoolTest, JobsMarkedFirstThenUntimedJobsMarkedSlowFirstThenTheSlowestAndTheTimesAreSaved) {
  std::vector<PipelineJob> jobs;
  for (auto [l, t] : {std::pair{"fast", 1ns}, {"new_a", 4ns}, {"ui", 1ns}, {"slow", 3ns}, {"new_b", 2ns}, {"new_ui", 1ns},
                      {"new_heavy", 1ns}}) {
    jobs.push_back(quick(l, t));
  }
  jobs[2].first = true;  // timed as the fastest of all
  jobs[5].first = true;  // untimed, appended after an untimed job
  jobs[6].slow = true;   // untimed, appended last
  jobs[0].slow = true;   // timed: its time decides
  // "gone" belongs to no job. The times of "slow" (900) and "fast" (5) put "slow" ahead, even
  // though "fast" is marked slow.
  auto c = cache({{"fast", cache::Nanoseconds(5)}, {"ui", cache::Nanoseconds(2)}, {"slow", cache::Nanoseconds(900)},
                  {"gone", cache::Nanoseconds(1)}});
  auto pool = start(std::move(jobs), std::move(c), options(2));
  ASSERT_TRUE(pool);
  ASSERT_TRUE(outcome(*pool));
  // In groups: "ui" and "new_ui" are marked first; "new_heavy" is untimed and marked slow; "new_a"
  // and "new_b" are untimed, in append order; "slow" and "fast" are timed, the slowest first.
  EXPECT_THAT(built(), ElementsAre("ui", "new_ui", "new_heavy", "new_a", "new_b", "slow", "fast"));
  // The file is sorted by label, one tab-separated line each, and holds the times of this run:
  // "slow" was 900 in the cache and is saved as 3.
  EXPECT_EQ(saved_times(), "fast\t1\nnew_a\t4\nnew_b\t2\nnew_heavy\t1\nnew_ui\t1\nslow\t3\nui\t1\n")
      << "the label no job has is not kept";
}

TEST_F(PoolTest, DuplicateLabelsAreBothBuiltAndTheLaterTimeIsSaved) {
  std::vector<PipelineJob> jobs;
  jobs.push_back(quick("step", 5ns));
  jobs.push_back(quick("assign", 7ns));
  jobs.push_back(quick("step", 9ns));
  jobs.push_back(quick("assign", 3ns));
  auto pool = start(std::move(jobs), cache(), options(2));
  ASSERT_TRUE(pool);
  ASSERT_TRUE(outcome(*pool));
  EXPECT_THAT(built(), ElementsAre("step", "assign", "step", "assign"));
  // The last build wins, not the longest: "step" took 5 and then 9, "assign" took 7 and then 3, so
  // 9 and 3 are kept.
  EXPECT_EQ(saved_times(), "assign\t3\nstep\t9\n");
}

TEST_F(PoolTest, ARequiredFailureIsHandedOutOnceEvenWhileAnotherWorkerBuilds) {
  std::latch gate(1);
  std::vector<PipelineJob> jobs;
  jobs.push_back(blocking("held", gate));
  jobs.push_back(missing("cull_ships", false));
  jobs.push_back(quick("never"));
  auto pool = start(std::move(jobs), cache(), options(4));
  ASSERT_TRUE(pool);
  // Two workers are essential: one sits in "held" while the other reaches the failing job. A
  // single worker would block on the gate, and the failure would never come.
  ASSERT_EQ(pool->workers(), 2u);
  const auto o = outcome(*pool);  // while "held" still blocks its worker
  ASSERT_FALSE(o);
  const auto* failed = std::get_if<PipelineFailed>(&o.error());
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->label, "cull_ships");
  EXPECT_THAT(failed->error, HasSubstr("no_such_kernel"));
  EXPECT_EQ(pool->state(), PoolState::Failed);
  // The failure has been handed out already. The held worker must be let go before the tree is
  // ended below, and its late finish must not produce a second outcome.
  gate.count_down();
  EXPECT_FALSE(pool->try_join());
  const auto json = vey_common::error::json(*failed);
  EXPECT_EQ(json, (nlohmann::json{{"label", "cull_ships"}, {"error", failed->error}}));
  tree_->finish_dropping(5s);  // waits for the held worker
  tree_.reset();
  EXPECT_FALSE(pool->try_join());
  EXPECT_THAT(built(), ::testing::Not(::testing::Contains("never")));
  // A required failure also keeps the times from being saved, although a cache was handed in.
  EXPECT_EQ(saved_times(), std::nullopt);
}

TEST_F(PoolTest, ThreeOptionalFailuresComeAsOneListOnceAndTheCacheIsSaved) {
  std::vector<PipelineJob> jobs;
  jobs.push_back(missing("flare", true));
  jobs.push_back(quick("sky"));
  jobs.push_back(missing("flare coverage", true));
  jobs.push_back(missing("rounds", true));
  auto pool = start(std::move(jobs), cache(), options(2));
  ASSERT_TRUE(pool);
  const auto o = outcome(*pool);
  ASSERT_TRUE(o);
  ASSERT_EQ(o->size(), 3u);
  // One worker and no cached times, so the failures come in the jobs' order.
  EXPECT_EQ((*o)[0].label, "flare");
  EXPECT_EQ((*o)[1].label, "flare coverage");
  EXPECT_EQ((*o)[2].label, "rounds");
  EXPECT_THAT((*o)[0].error, HasSubstr("no_such_kernel"));
  EXPECT_FALSE(pool->try_join());
  EXPECT_EQ(saved_times().value_or("").size() > 0, true);
}

TEST_F(PoolTest, AStopMidBuildRecordsNothingAndSavesNothing) {
  std::latch gate(1);
  std::vector<PipelineJob> jobs;
  jobs.push_back(blocking("held", gate));
  jobs.push_back(quick("after"));
  auto pool = start(std::move(jobs), cache(), options(2));
  ASSERT_TRUE(pool);
  // Without this wait the stop could arrive before a worker had taken "held", and the test would
  // not cover a stop in the middle of a build.
  entered_.wait();
  // The stop is asked for while the build is still held; the gate opens only afterwards, so the
  // worker comes back from its build to a node already stopped.
  static_cast<void>(tree_->root().stop(5s));
  gate.count_down();
  const auto o = outcome(*pool);
  // A stop is not a failure: the outcome is a success with an empty list, and only the missing
  // save tells it from a finished build.
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->empty());
  EXPECT_TRUE(built().empty()) << "no job is taken after the stop";
  EXPECT_EQ(saved_times(), std::nullopt);
}

// Whether each job's slot holds a pipeline, in the jobs' order.
std::vector<bool> settled(const std::vector<ComputeSlot>& slots) {
  // An empty slot gives a null pointer; a quick job's unbuilt pipeline still counts as held.
  std::vector<bool> out;
  for (const ComputeSlot& slot : slots) out.push_back(slot->get() != nullptr);
  return out;
}

TEST_F(PoolTest, AJobIsBuiltAndGoesIntoItsSlotOnlyOnceItMaySettle) {
  std::vector<ComputeSlot> slots;
  // The cache's times build them "late", "early", "mid": a job is asked about by its position in
  // the jobs handed over, never by its place in the build order.
  std::vector<PipelineJob> jobs = quick_jobs({"mid", "late", "early"}, slots);
  std::array<std::atomic<bool>, 3> allowed{};
  // Index 2 is "early" in the order handed over. In the build order, slowest first (9, 7, 5),
  // place 2 would be "mid", so a pool that asked by place would build the wrong job.
  allowed[2] = true;
  SpawnOptions o = options(4);
  o.may_settle = [&](std::size_t job) { return allowed.at(job).load(); };
  o.settle_poll = 1ms;
  auto pool = start(std::move(jobs), cache({{"late", cache::Nanoseconds(9)}, {"mid", cache::Nanoseconds(5)},
                                            {"early", cache::Nanoseconds(7)}}),
                    std::move(o));
  ASSERT_TRUE(pool);
  // Waits on the slot and not on `built_`, since the label is noted before the pipeline reaches
  // its slot. If the time runs out, the checks below fail.
  for (auto until = std::chrono::steady_clock::now() + 60s; !slots[2]->get() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(1ms);
  }
  // Two workers: "late" and "mid" stay queued, unbuilt, while "early" is built.
  EXPECT_THAT(built(), ElementsAre("early"));
  EXPECT_EQ(settled(slots), (std::vector{false, false, true}));
  EXPECT_FALSE(pool->try_join()) << "a held-back pipeline keeps the pool building";

  allowed[0] = true;
  allowed[1] = true;
  ASSERT_TRUE(outcome(*pool));
  // Two workers may take "late" and "mid" at the same moment, so their order isn't fixed.
  EXPECT_THAT(built(), UnorderedElementsAre("late", "early", "mid"));
  EXPECT_EQ(settled(slots), (std::vector{true, true, true}));
}

TEST_F(PoolTest, AJobHeldBackHoldsNoWorkerFromTheJobsAfterIt) {
  std::vector<ComputeSlot> slots;
  std::vector<PipelineJob> jobs = quick_jobs({"held", "free a", "free b"}, slots);
  std::atomic<bool> held_may_settle = false;
  SpawnOptions o = options(1);
  o.may_settle = [&](std::size_t job) { return job != 0 || held_may_settle.load(); };
  o.settle_poll = 1ms;
  auto pool = start(std::move(jobs), std::nullopt, std::move(o));
  ASSERT_TRUE(pool);
  ASSERT_EQ(pool->workers(), 1u);
  // "free b" is the last job that may settle, so once its slot is filled the lone worker has
  // passed "held" over and built both others.
  for (auto until = std::chrono::steady_clock::now() + 60s; !slots[2]->get() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_THAT(built(), ElementsAre("free a", "free b")) << "the one worker passes the held job over";
  EXPECT_EQ(settled(slots), (std::vector{false, true, true}));

  held_may_settle = true;
  ASSERT_TRUE(outcome(*pool));
  EXPECT_THAT(built(), ElementsAre("free a", "free b", "held"));
}

TEST_F(PoolTest, AStopWhileAJobIsHeldBackEndsTheWorkers) {
  std::vector<PipelineJob> jobs;
  jobs.push_back(quick("held"));
  const ComputeSlot slot = std::get<ComputeSlot>(jobs.back().slot);
  SpawnOptions o = options(2);
  auto asked = std::make_shared<std::atomic<bool>>(false);
  // Never lets the job settle, so only the stop can end the worker. The flag shows that a worker
  // has come as far as asking.
  o.may_settle = [asked](std::size_t) {
    asked->store(true);
    return false;
  };
  auto pool = start(std::move(jobs), cache(), std::move(o));
  ASSERT_TRUE(pool);
  // Makes sure that the stop meets a worker with a held-back job, not one that hasn't started yet.
  for (auto until = std::chrono::steady_clock::now() + 60s; !asked->load() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(asked->load());
  // A worker that kept waiting would still run at the deadline and be reported stuck.
  EXPECT_TRUE(tree_->finish(60s));
  tree_.reset();
  EXPECT_THAT(built(), IsEmpty());
  EXPECT_EQ(slot->get(), nullptr);
  EXPECT_EQ(saved_times(), std::nullopt);
}

TEST_F(PoolTest, APanicInABuildEndsTheBuildAsPanicked) {
  std::vector<PipelineJob> jobs;
  jobs.push_back(PipelineJob{std::make_shared<Slot<vk::ComputePipeline>>(),
                             [](const PipelineContext&) -> Built { vey_common::isolation::panic("a build blew up"); },
                             "boom", false});
  jobs.push_back(quick("sky"));
  auto pool = start(std::move(jobs), cache(), options(2));
  ASSERT_TRUE(pool);
  const auto o = outcome(*pool);
  ASSERT_FALSE(o);
  ASSERT_TRUE(std::holds_alternative<Panicked>(o.error()));
  // The panic's message reaches the outcome unchanged, as `Panicked` and not as a `PipelineFailed`
  // with a label.
  EXPECT_EQ(std::get<Panicked>(o.error()).message, "a build blew up");
  EXPECT_EQ(saved_times(), std::nullopt);
}

TEST_F(PoolTest, APanicInTheBookkeepingIsPanickedNeverDone) {
  std::vector<PipelineJob> jobs;
  for (std::string_view l : {"a", "b", "c", "d", "e", "f"}) jobs.push_back(quick(l));
  SpawnOptions o = options(5);
  // The hook panics for "b" alone. No build fails here, so the failure has to come from the pool's
  // own work around a job.
  o.bookkeeping = [](std::string_view label) {
    if (label == "b") vey_common::isolation::panic("bookkeeping blew up");
  };
  auto pool = start(std::move(jobs), cache(), std::move(o));
  ASSERT_TRUE(pool);
  // Six jobs on five processors: 5 - 2 = 3, so other workers are there beside the one that panics.
  ASSERT_EQ(pool->workers(), 3u);
  const auto end = outcome(*pool);
  ASSERT_FALSE(end);
  EXPECT_TRUE(std::holds_alternative<Panicked>(end.error()));
  EXPECT_EQ(pool->state(), PoolState::Failed);
  // Ending the tree ends the remaining workers; the check after it shows that none of them brings
  // a second outcome.
  tree_->finish_dropping(5s);
  tree_.reset();
  EXPECT_FALSE(pool->try_join());
  EXPECT_EQ(saved_times(), std::nullopt) << "a poisoned queue never saves";
}

// The warning comes from a worker: the capture stands as the global subscriber until the fixture
// has ended the workers.
TEST_F(PoolTest, AFailedSaveIsOneWarningWithTheCacheError) {
  // Set before the pool starts, so that no worker can log ahead of the capture.
  everywhere_.emplace(vey_common::logging::Level::Warn);
  ASSERT_TRUE(everywhere_->taken()) << "no other global subscriber";
  auto c = cache();
  // The folder has to be opened first and broken afterwards: the pool then holds a cache whose
  // path is a plain file, and writing inside it fails. The temporary stream closes at the end of
  // its statement, so the file exists before the pool starts.
  fs::remove_all(dir_);
  std::ofstream(dir_) << "a file where the folder was";
  std::vector<PipelineJob> jobs;
  jobs.push_back(quick("sky"));
  auto pool = start(std::move(jobs), std::move(c), options(2));
  ASSERT_TRUE(pool);
  ASSERT_TRUE(outcome(*pool)) << "a failed save changes nothing else";
  const auto written = everywhere_->lines();
  ASSERT_EQ(written.size(), 1u) << ::testing::PrintToString(written);
  const auto event = nlohmann::json::parse(written[0]);
  EXPECT_EQ(event["level"], "WARN");
  EXPECT_EQ(event["fields"]["message"], "the pipeline cache wasn't saved");
  // The error field is JSON text inside the JSON event, so it has to be parsed a second time.
  const auto error = nlohmann::json::parse(event["fields"]["error"].get<std::string>());
  EXPECT_EQ(error["File"]["op"], "Write") << event.dump();
}

TEST_F(PoolTest, TheCullKernelsBuildOnTheDeviceAndTheCacheComesBackAtTheNextOpen) {
  // The key comes from the real adapter, unlike the made-up one in `cache()`, because this test
  // saves the driver's own cache data.
  const auto key = cache::CacheKey::of(device_->adapter_info());
  ASSERT_TRUE(key);
  auto opened = cache::OpenCache::open(root_, *key, *device_);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(opened->cache) << "the device has the pipeline-cache feature";
  // Copied now, because `opened` is moved into the pool below.
  const fs::path dir = opened->dir.dir;
  std::vector<PipelineJob> jobs;
  const auto layouts = cull::CullLayouts::make(*device_);
  // Appends the kernels' jobs to `jobs` and returns the kernels that wait on those jobs' slots, so
  // they become ready as the pool fills them.
  kernels::Kernels<cull::Kernel> cull = cull::kernels_of(layouts, jobs);
  EXPECT_FALSE(cull.ready());
  auto pool = start(std::move(jobs), std::move(*opened), options(8));
  ASSERT_TRUE(pool);
  const auto o = outcome(*pool);
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->empty());
  EXPECT_TRUE(cull.ready()) << "every kernel's slot is set";
  std::ifstream times(dir / "build-times.txt");
  std::string line;
  std::vector<std::string> labels;
  while (std::getline(times, line)) labels.push_back(line.substr(0, line.find('\t')));
  // The labels stand before the tab of each line and come sorted, so this list doesn't depend on
  // the order in which the workers built them.
  EXPECT_THAT(labels, ElementsAre("aim", "bases", "count", "cull_missiles", "cull_placed", "cull_ships", "place_draws",
                                  "scan", "scatter", "upload_placed", "upload_ships"));
  ASSERT_TRUE(fs::exists(dir / "pipelines.bin"));
  const auto again = cache::CacheDir::open(root_, *key);
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->payload) << "the blob passed its check";
  // The file is eight bytes longer than the payload that `open` gives back.
  EXPECT_EQ(fs::file_size(dir / "pipelines.bin"), 8 + again->payload->bytes.size());
  EXPECT_EQ(again->times.size(), 11u);
}

TEST_F(PoolTest, AnEndedNodeRefusesTheWorkers) {
  // The node is copied out while the tree still exists; it can be held past the tree's end, but no
  // longer takes children.
  const SpawnTreeNode root = tree_->root();
  tree_->finish_dropping(5s);
  tree_.reset();
  // Even an empty job list starts one worker, so the refusal shows without any job. It comes back
  // as an error from `spawn`, naming the worker that was refused, and no pool is made.
  auto pool = spawn(root, {}, *device_, std::nullopt, options(8));
  ASSERT_FALSE(pool);
  EXPECT_EQ(pool.error().name, "build");
  EXPECT_TRUE(std::holds_alternative<vey_common::isolation::refused::ParentEnded>(pool.error().refused));
}

}  // namespace
}  // namespace vey_render::pipeline
