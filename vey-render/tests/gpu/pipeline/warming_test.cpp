// The warm-up on the device: each built pipeline is drawn once, in a pass of its job's label with
// one draw or dispatch, one submission at a time, under the validation layer, a submission holding
// as many as the pace allows at the time the warm-up's clock (a test's, stepped by hand) gave the
// last ones; a pipeline is drawn as soon as it is built, one still unbuilt when the pool is done is
// passed over, and nothing is recorded once every one was. The stepping runs on a few small stand-in jobs, whose code the driver
// compiles at once; the renderer's real pipelines are only recorded, never run, so that no test
// waits for the driver to compile them (that time belongs to the first-start bench).
#include "vey-render/src/pipeline/warming.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "vey-render/src/memory/memory.hpp"
#include "vey-render/src/renderer/renderer.hpp"
#include "vey-render/src/renderer/sampled.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/src/vk/warm_up.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/tests/support/gpu_test.hpp"
#include "vey_render_test_shaders.hpp"

namespace vey_render::pipeline {
namespace {

using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

constexpr int kWarmStepLimit = 1000;

class WarmingTest : public vk::test::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (HasFatalFailure()) return;
    for (std::string_view label : {"first stand-in", "second stand-in", "third stand-in", "fourth stand-in"}) {
      jobs_.push_back(stand_in(label));
    }
    log_ = std::make_shared<vk::testing::CommandLog>();
  }
  // The warm-up of `jobs_` timed by the test's clock alone.
  [[nodiscard]] Warming warming_of(std::shared_ptr<const AheadProgress> ahead) {
    return Warming::of(jobs_, std::move(ahead), {.now = [this] { return now_; }, .stamps = false});
  }
  void TearDown() override {
    if (device_) vk::testing::log_commands(*device_, nullptr);
    GpuTest::TearDown();
  }

  // A small compute job: one storage buffer and one uniform, as the renderer's kernels take.
  static PipelineJob stand_in(std::string_view label) {
    return PipelineJob{std::make_shared<Slot<vk::ComputePipeline>>(),
                       [label](const PipelineContext& c) -> Built {
                         const auto group = c.device.create_bind_group_layout(
                             {"fill", {{0, vk::BindingType::Storage, false}, {1, vk::BindingType::Uniform, false}}});
                         const std::array groups{group};
                         return c.device.create_compute_pipeline(
                             {std::string(label), c.device.create_pipeline_layout(label, groups),
                              c.device.create_shader_module("fill", vey_render_test_shaders::fill_comp()), "main"});
                       },
                       label, false};
  }

  // Every job's code compiled ahead.
  [[nodiscard]] std::shared_ptr<const AheadProgress> passed() const {
    auto progress = std::make_shared<AheadProgress>(jobs_.size());
    progress->pass_all();
    return progress;
  }

  // Steps as the frames would once the pool is done, each step after a poll, until the warming is.
  void warm(Warming& warming) {
    for (int i = 0; i < kWarmStepLimit && !warming.done(); ++i) {
      device_->poll(vk::Wait::yes);
      warming.step(*device_, device_->queue(), true);
    }
    ASSERT_TRUE(warming.done());
  }
  // The lines of the log that start with `what`, each without it.
  [[nodiscard]] std::vector<std::string> lines_of(std::string_view what) const {
    std::vector<std::string> out;
    for (const std::string& line : log_->lines()) {
      if (line.starts_with(what)) out.push_back(line.size() > what.size() ? line.substr(what.size() + 1) : "");
    }
    return out;
  }
  [[nodiscard]] std::vector<std::string> pass_labels() const {
    std::vector<std::string> labels = lines_of("begin_render_pass");
    const std::vector<std::string> compute = lines_of("begin_compute_pass");
    labels.insert(labels.end(), compute.begin(), compute.end());
    return labels;
  }

  std::vector<PipelineJob> jobs_;
  std::shared_ptr<vk::testing::CommandLog> log_;
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
};

TEST_F(WarmingTest, EveryBuiltPipelineIsDrawnOnceInAPassOfItsLabelAndNothingAfter) {
  Warming warming = warming_of(passed());
  vey_render::test::build_jobs(*device_, jobs_);
  vk::testing::log_commands(*device_, log_);
  warm(warming);

  std::vector<std::string> labels;
  for (const PipelineJob& job : jobs_) labels.emplace_back(job.label);
  EXPECT_THAT(pass_labels(), UnorderedElementsAreArray(labels));
  EXPECT_EQ(lines_of("set_pipeline").size(), jobs_.size());
  EXPECT_EQ(lines_of("draw").size() + lines_of("dispatch").size(), jobs_.size()) << "one draw or dispatch each";

  log_->entries.clear();
  for (int i = 0; i < 3; ++i) {
    device_->poll(vk::Wait::yes);
    warming.step(*device_, device_->queue(), true);
  }
  EXPECT_THAT(log_->lines(), IsEmpty());
}

// The shaders of a warm-up run on zeros: each buffer binding has a placeholder of its own, and the
// placeholders are zeroed before every draw or dispatch. A kernel that writes a count through one
// binding and loops over what another holds would otherwise loop over what an earlier warm-up (or
// itself) left there.
TEST_F(WarmingTest, EachWarmUpRunsOnPlaceholdersOfItsOwnZeroedFirst) {
  vey_render::test::build_jobs(*device_, jobs_);
  const auto* pipeline = std::get<ComputeSlot>(jobs_[0].slot)->get();
  ASSERT_NE(pipeline, nullptr);
  vk::WarmUp warm(*device_);
  auto first = device_->create_command_encoder(kWarmEncoderLabel);
  warm.record(first, *pipeline, jobs_[0].label);
  device_->queue().submit(first.finish());
  const std::vector<vk::Buffer> bound(warm.bound_buffers().begin(), warm.bound_buffers().end());
  ASSERT_EQ(bound.size(), 2u) << "the storage values and the uniform";
  EXPECT_NE(bound[0], bound[1]);

  // What a shader would leave: every value and the uniform's count not zero. With the count still
  // there, the fill would double every value again.
  const std::vector<std::uint32_t> left(64, 7u);
  for (const vk::Buffer& buffer : bound) device_->queue().write_buffer(buffer, 0, vk::test::bytes_of(left));
  auto second = device_->create_command_encoder(kWarmEncoderLabel);
  warm.record(second, *pipeline, jobs_[0].label);
  device_->queue().submit(second.finish());
  EXPECT_EQ(warm.bound_buffers()[0], bound[0]) << "the placeholders are kept from warm-up to warm-up";
  EXPECT_EQ(read_words(bound[0], 64), std::vector<std::uint32_t>(64, 0u));
}

// The placeholders fit every layout of the renderer's real pipelines: each one's warm-up records
// one pass of its label with its one draw or dispatch, and the validation layer has nothing to say.
// Recorded only: a submission would have the driver compile every pipeline's code here.
using RendererWarmUp = vk::test::GpuTest;

TEST_F(RendererWarmUp, EveryRealPipelinesWarmUpRecordsCleanly) {
  const auto memory = memory::Memory::of(*device_);
  const auto settings = quality::RenderSettings::defaults();
  std::vector<PipelineJob> jobs;
  auto renderer = renderer::Renderer::make({*device_, memory, settings}, {320, 180}, {8192, 4096}, jobs);
  ASSERT_TRUE(renderer);
  ASSERT_FALSE(jobs.empty());
  vey_render::test::build_jobs(*device_, jobs);
  auto log = std::make_shared<vk::testing::CommandLog>();
  vk::testing::log_commands(*device_, log);
  vk::WarmUp warm(*device_);
  auto encoder = device_->create_command_encoder(kWarmEncoderLabel);
  std::vector<std::string> labels;
  for (const PipelineJob& job : jobs) {
    labels.emplace_back(job.label);
    std::visit(
        [&](const auto& slot) {
          const auto* pipeline = slot->get();
          ASSERT_NE(pipeline, nullptr) << job.label << " was not built";
          warm.record(encoder, *pipeline, job.label);
        },
        job.slot);
  }
  static_cast<void>(encoder.finish());
  vk::testing::log_commands(*device_, nullptr);

  std::vector<std::string> passes;
  std::size_t draws = 0;
  for (const std::string& line : log->lines()) {
    for (std::string_view begin : {"begin_render_pass ", "begin_compute_pass "}) {
      if (line.starts_with(begin)) passes.push_back(line.substr(begin.size()));
    }
    if (line.starts_with("draw") || line.starts_with("dispatch")) ++draws;
  }
  EXPECT_THAT(passes, UnorderedElementsAreArray(labels));
  EXPECT_EQ(draws, jobs.size()) << "one draw or dispatch each";
}

// Every pair the renderer samples has a probe that fits it: one pass and one draw each, and the
// validation layer (formats that filter, sample counts, the binding's kind) has nothing to say.
TEST_F(RendererWarmUp, EveryPairTheRendererSamplesIsProbedCleanly) {
  const vk::Sampled sampled = renderer::sampled();
  ASSERT_FALSE(sampled.pairs.empty());
  vk::WarmUp warm(*device_);
  warm.sample(sampled.views, sampled.samplers);
  auto log = std::make_shared<vk::testing::CommandLog>();
  vk::testing::log_commands(*device_, log);
  auto encoder = device_->create_command_encoder(kWarmEncoderLabel);
  for (const vk::SampledPair& pair : sampled.pairs) {
    EXPECT_TRUE(warm.probe(encoder, pair)) << "view " << pair.view << ", way " << static_cast<int>(pair.way);
  }
  static_cast<void>(encoder.finish());
  vk::testing::log_commands(*device_, nullptr);
  const auto lines = log->lines();
  EXPECT_EQ(std::ranges::count(lines, std::string("begin_render_pass sampling probe")), sampled.pairs.size());
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.starts_with("draw "); }), sampled.pairs.size());
}

// A pair whose view, sampler or way lies outside what `sample` made is the probe's error, naming
// the pair and what was made; it records nothing, and the pairs in range after it still draw.
TEST_F(RendererWarmUp, APairOutOfRangeIsAnErrorThatRecordsNothing) {
  vk::WarmUp warm(*device_);
  const std::vector<vk::SampledView> views{{vk::TextureFormat::Rgba8Unorm}, {vk::TextureFormat::Depth32Float, 4}};
  const std::vector<vk::SamplerDescriptor> samplers{{.label = "plain"}};
  warm.sample(views, samplers);
  const struct {
    const char* what;
    vk::SampledPair pair;
  } cases[] = {
      {"a view past the two made", {2, 0, vk::SampledWay::LevelZero}},
      {"a view past them, read by texel", {7, std::nullopt}},
      {"a sampler past the one made", {0, 1, vk::SampledWay::Gradients}},
      {"a way just past Implicit", {0, 0, static_cast<vk::SampledWay>(4)}},
      {"a way past every probe kind", {0, 0, static_cast<vk::SampledWay>(200)}},
  };
  auto log = std::make_shared<vk::testing::CommandLog>();
  vk::testing::log_commands(*device_, log);
  auto encoder = device_->create_command_encoder(kWarmEncoderLabel);
  for (const auto& c : cases) {
    const auto probed = warm.probe(encoder, c.pair);
    ASSERT_FALSE(probed) << c.what;
    EXPECT_EQ(probed.error(), (vk::ProbeError{.view = c.pair.view,
                                              .sampler = c.pair.sampler,
                                              .way = static_cast<std::uint32_t>(c.pair.way),
                                              .views = 2,
                                              .samplers = 1}))
        << c.what;
  }
  EXPECT_TRUE(warm.probe(encoder, {0, 0, vk::SampledWay::Implicit}));
  EXPECT_TRUE(warm.probe(encoder, {1, std::nullopt}));
  static_cast<void>(encoder.finish());
  vk::testing::log_commands(*device_, nullptr);
  EXPECT_EQ(std::ranges::count(log->lines(), std::string("begin_render_pass sampling probe")), 2)
      << "the two pairs in range alone";
}

TEST_F(WarmingTest, APipelineIsRecordedOnlyOnceThePreviousWarmUpEnded) {
  Warming warming = warming_of(passed());
  vey_render::test::build_jobs(*device_, jobs_);
  vk::testing::log_commands(*device_, log_);
  vk::testing::hold_next_submission(*device_);
  warming.step(*device_, device_->queue(), true);
  ASSERT_EQ(pass_labels().size(), 1u);
  for (int i = 0; i < 3; ++i) {
    device_->poll(vk::Wait::no);
    warming.step(*device_, device_->queue(), true);
  }
  EXPECT_EQ(pass_labels().size(), 1u) << "the held submission has not ended";
  EXPECT_FALSE(warming.done());
  now_ += std::chrono::seconds(1);  // a slow submission: the next holds one warm-up again
  vk::testing::release_submission(*device_);
  device_->poll(vk::Wait::yes);
  warming.step(*device_, device_->queue(), true);
  EXPECT_EQ(pass_labels().size(), 2u);
  warm(warming);
}

// The record that the driver's cache holds every pipeline (warm_record.hpp) is kept only once the
// last warm-up ended: a start that trusted it earlier would load what was never drawn.
TEST_F(WarmingTest, TheWarmRecordIsKeptOnceTheLastWarmUpEndedAndNotBefore) {
  const auto folder = std::filesystem::path(std::getenv("HOME")) / "warming-record";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto record = [&] { return WarmRecord::of(folder, jobs_, device_->adapter_info(), "stand-ins"); };
  Warming warming = warming_of(passed());
  warming.keep_when_done(record());
  vey_render::test::build_jobs(*device_, jobs_);
  vk::testing::log_commands(*device_, log_);
  for (std::size_t i = 0; i < jobs_.size(); ++i) {
    now_ += std::chrono::seconds(1);  // each submission slow: one warm-up a step
    if (i + 1 == jobs_.size()) vk::testing::hold_next_submission(*device_);
    device_->poll(vk::Wait::yes);
    warming.step(*device_, device_->queue(), true);
    EXPECT_FALSE(record().holds()) << "after warm-up " << i;
  }
  ASSERT_EQ(pass_labels().size(), jobs_.size());
  device_->poll(vk::Wait::no);
  warming.step(*device_, device_->queue(), true);
  EXPECT_FALSE(record().holds()) << "the last warm-up still runs";
  vk::testing::release_submission(*device_);
  device_->poll(vk::Wait::yes);
  warming.step(*device_, device_->queue(), true);
  EXPECT_TRUE(warming.done());
  EXPECT_TRUE(record().holds());
}

// A submission that ended within the budget (on the warm-up's clock) lets the next hold more
// warm-ups, each in a pass of its own; one that took long brings the next back to one.
TEST_F(WarmingTest, AStepRecordsSeveralWarmUpsWhileWithinBudgetAndOneAfterASlowOne) {
  for (std::string_view label : {"fifth stand-in", "sixth stand-in", "seventh stand-in", "eighth stand-in"}) {
    jobs_.push_back(stand_in(label));
  }
  Warming warming = warming_of(passed());
  vey_render::test::build_jobs(*device_, jobs_);
  vk::testing::log_commands(*device_, log_);
  // How many warm-ups the next step records when the submission before it ended `after` its step.
  const auto step_after = [&](std::chrono::nanoseconds after) {
    now_ += after;
    device_->poll(vk::Wait::yes);
    log_->entries.clear();
    warming.step(*device_, device_->queue(), true);
    return pass_labels().size();
  };
  EXPECT_EQ(step_after({}), 1u) << "the first submission holds one";
  EXPECT_EQ(step_after(kWarmBudget / 4), 2u) << "ended within a quarter of the budget";
  EXPECT_EQ(step_after(kWarmBudget / 4), 4u) << "ended within half of it";
  EXPECT_EQ(step_after(kWarmBudget * 10), 1u) << "ten budgets for four: the next holds one";
  log_->entries.clear();
  warm(warming);
  EXPECT_THAT(pass_labels(), IsEmpty()) << "the four steps drew all eight";
}

// Where the device writes timestamps, a submission's time for the pace is the span between the
// stamps before its first warm-up and after its last, not its submission to the poll that saw it
// end (which mostly waits for the next frame). The stamps' scale is the test's: zero makes every
// span quick however slow the clock says the submissions were; a huge one makes the smallest span
// slow however quick the clock. Either way each submission carries the two stamps' passes.
TEST_F(WarmingTest, TheTimestampsOfASubmissionAndNotTheClockSetThePace) {
  if (!device_->features().contains(vk::Feature::TimestampQuery)) GTEST_SKIP() << "no timestamp queries";
  for (std::string_view label : {"fifth stand-in", "sixth stand-in", "seventh stand-in", "eighth stand-in"}) {
    jobs_.push_back(stand_in(label));
  }
  vey_render::test::build_jobs(*device_, jobs_);
  struct StampCase {
    std::string name;
    double tick_ns;
    std::chrono::nanoseconds clock;  // the test's clock from one step to the next
    std::vector<std::size_t> batches;
  };
  const std::vector<StampCase> cases{
      {"quick stamps, slow clock", 0.0, kWarmBudget * 10, {1, 2, 4, 1}},
      {"slow stamps, quick clock", 1e12, kWarmBudget / 10, {1, 1, 1, 1}},
  };
  for (const StampCase& c : cases) {
    Warming warming = Warming::of(jobs_, passed(), {.now = [this] { return now_; }, .tick_ns = c.tick_ns});
    vk::testing::log_commands(*device_, log_);
    std::vector<std::size_t> batches;
    for (std::size_t i = 0; i < c.batches.size(); ++i) {
      now_ += c.clock;
      device_->poll(vk::Wait::yes);
      log_->entries.clear();
      warming.step(*device_, device_->queue(), true);
      const std::vector<std::string> labels = pass_labels();
      const auto stamp_passes = std::ranges::count_if(
          labels, [](const std::string& label) { return label == kWarmStartLabel || label == kWarmEndLabel; });
      EXPECT_EQ(stamp_passes, 2) << c.name << ", step " << i;
      batches.push_back(labels.size() - static_cast<std::size_t>(stamp_passes));
    }
    EXPECT_EQ(batches, c.batches) << c.name;
    warm(warming);
    vk::testing::log_commands(*device_, nullptr);
  }
}

// A batch takes the ready pipelines in the jobs' order and passes over those whose code is still
// being compiled ahead, however they lie between them and after them.
TEST_F(WarmingTest, ABatchPassesOverPipelinesStillCompiledAheadAndTakesTheReadyOnesAfter) {
  for (std::string_view label : {"fifth stand-in", "sixth stand-in", "seventh stand-in", "eighth stand-in"}) {
    jobs_.push_back(stand_in(label));
  }
  auto ahead = std::make_shared<AheadProgress>(jobs_.size());
  Warming warming = warming_of(ahead);
  vey_render::test::build_jobs(*device_, jobs_);
  vk::testing::log_commands(*device_, log_);
  const auto step_quickly = [&] {
    now_ += kWarmBudget / 10;
    device_->poll(vk::Wait::yes);
    log_->entries.clear();
    warming.step(*device_, device_->queue(), true);
    return pass_labels();
  };
  ahead->pass(0);
  EXPECT_EQ(step_quickly(), std::vector<std::string>{"first stand-in"});
  for (std::size_t job : {3u, 5u, 7u}) ahead->pass(job);
  EXPECT_EQ(step_quickly(), (std::vector<std::string>{"fourth stand-in", "sixth stand-in"})) << "a batch of two";
  EXPECT_EQ(step_quickly(), std::vector<std::string>{"eighth stand-in"}) << "the last ready one, at the end";
  EXPECT_THAT(step_quickly(), IsEmpty());
  EXPECT_FALSE(warming.done());
  ahead->pass_all();
  warm(warming);
}

TEST_F(WarmingTest, AnUnbuiltPipelineIsPassedOver) {
  ASSERT_GE(jobs_.size(), 2u);
  Warming warming = warming_of(passed());
  // The first job stays unbuilt, as an optional pipeline that failed would.
  std::vector<PipelineJob> built(std::make_move_iterator(jobs_.begin() + 1), std::make_move_iterator(jobs_.end()));
  vey_render::test::build_jobs(*device_, built);
  vk::testing::log_commands(*device_, log_);
  warm(warming);

  std::vector<std::string> labels;
  for (const PipelineJob& job : built) labels.emplace_back(job.label);
  EXPECT_THAT(pass_labels(), UnorderedElementsAreArray(labels));
}

TEST_F(WarmingTest, APipelineIsDrawnOnceBuiltWhileThePoolStillBuilds) {
  ASSERT_GE(jobs_.size(), 2u);
  Warming warming = warming_of(passed());
  vk::testing::log_commands(*device_, log_);
  warming.step(*device_, device_->queue(), false);
  EXPECT_THAT(log_->lines(), IsEmpty()) << "nothing is built yet";

  std::vector<PipelineJob> last;
  last.push_back(std::move(jobs_.back()));
  vey_render::test::build_jobs(*device_, last);
  for (int i = 0; i < 3; ++i) {
    device_->poll(vk::Wait::yes);
    warming.step(*device_, device_->queue(), false);
  }
  EXPECT_THAT(pass_labels(), UnorderedElementsAreArray({std::string(last.front().label)}));
  EXPECT_FALSE(warming.done()) << "the other slots may still fill";

  warming.step(*device_, device_->queue(), true);
  EXPECT_TRUE(warming.done());
  EXPECT_EQ(pass_labels().size(), 1u);
}

TEST_F(WarmingTest, APipelineIsDrawnOnlyOnceItsCodeWasCompiledAhead) {
  ASSERT_GE(jobs_.size(), 3u);
  auto ahead = std::make_shared<AheadProgress>(jobs_.size());
  Warming warming = warming_of(ahead);
  vey_render::test::build_jobs(*device_, jobs_);
  vk::testing::log_commands(*device_, log_);
  for (int i = 0; i < 3; ++i) {
    device_->poll(vk::Wait::yes);
    warming.step(*device_, device_->queue(), true);
  }
  EXPECT_THAT(log_->lines(), IsEmpty()) << "built, but its code is still being compiled ahead";
  EXPECT_FALSE(warming.done()) << "a finished pool does not pass over what the helpers still compile";

  ahead->pass(2);
  for (int i = 0; i < 3; ++i) {
    device_->poll(vk::Wait::yes);
    warming.step(*device_, device_->queue(), true);
  }
  EXPECT_THAT(pass_labels(), UnorderedElementsAreArray({std::string(jobs_[2].label)}));
  EXPECT_FALSE(warming.done());

  ahead->pass_all();
  warm(warming);
  EXPECT_EQ(pass_labels().size(), jobs_.size());
}

}  // namespace
}  // namespace vey_render::pipeline
