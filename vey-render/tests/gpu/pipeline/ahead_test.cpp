// Compiling ahead on helper devices: every job is built and drawn once on a helper's own device, on
// the helper's own thread, never on the frame's device; sampled pairs out of range are one warning
// and hold nothing up; a stop while a helper's device still compiles ends the helper at once; a
// helper without a device passes every job to the frame's device.
#include "vey-render/src/pipeline/ahead.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vey-common/src/isolation/record.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include "vey-common/src/thread/identity.hpp"
#include "vey-common/tests/logging/capture.hpp"
#include "vey-render/src/gpu/requirements.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/gpu_test.hpp"
#include "vey_render_test_shaders.hpp"

namespace vey_render::pipeline {
namespace {

using namespace std::chrono_literals;
using vey_common::isolation::tree::SpawnTree;
using vey_common::isolation::tree::SpawnTreeNode;
using ::testing::Contains;
using ::testing::Each;
using ::testing::IsEmpty;
using ::testing::Ne;
using ::testing::UnorderedElementsAreArray;

struct AheadTreeValue {};

// How long a test waits for the helpers before it gives up: a bound on a hang, not a measure.
constexpr auto kPatience = 120s;

class AheadTest : public vk::test::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (HasFatalFailure()) return;
    tree_.emplace(
        SpawnTree<AheadTreeValue>::make(recorded_, "pipeline", [](SpawnTreeNode) -> std::expected<AheadTreeValue, int> { return AheadTreeValue{}; })
            .value());
    descriptor_ = *gpu::device_descriptor(gpu::AdapterProfile::of(*adapter_));
    // The frame's device's layout, which the helpers make anew on their own devices.
    const auto group = device_->create_bind_group_layout(
        {"fill", {{0, vk::BindingType::Storage, false}, {1, vk::BindingType::Uniform, false}}});
    group_ = group;
    const std::array groups{group};
    layout_ = device_->create_pipeline_layout("fill", groups);
  }
  void TearDown() override {
    if (tree_) tree_->finish_dropping(5s);
    tree_.reset();
    GpuTest::TearDown();
  }

  // A small compute job over the frame's device's pipeline layout, or (`own_layout`) over a layout
  // it makes on the building device from the frame's device's group, as the renderer's jobs do.
  [[nodiscard]] PipelineJob fill(std::string_view label, bool own_layout = false) const {
    return PipelineJob{std::make_shared<Slot<vk::ComputePipeline>>(),
                       [layout = layout_, group = group_, label, own_layout](const PipelineContext& c) -> Built {
                         const std::array groups{group};
                         return c.device.create_compute_pipeline(
                             {std::string(label), own_layout ? c.device.create_pipeline_layout("fill", groups) : layout,
                              c.device.create_shader_module("fill", vey_render_test_shaders::fill_comp()), "main"});
                       },
                       label, false};
  }
  // Helper devices on the test's adapter, each noted with its thread and its commands; `then`
  // runs on each new device.
  [[nodiscard]] HelperDevice noting(std::function<void(const vk::Device&)> then = {}) {
    return [this, then, make = helper_device(true, adapter_->info(), descriptor_)]() -> std::optional<vk::Device> {
      auto device = make();
      if (!device) return device;
      auto log = std::make_shared<vk::testing::CommandLog>();
      vk::testing::log_commands(*device, log);
      // The helper's own validation layer reports here.
      device->on_uncaptured_error([this](vk::GpuError error) {
        std::lock_guard lock(mutex_);
        errors_.push_back(error.description);
      });
      if (then) then(*device);
      std::lock_guard lock(mutex_);
      threads_.push_back(std::this_thread::get_id());
      devices_.push_back(*device);
      logs_.push_back(log);
      return device;
    };
  }
  // The labels of the passes recorded on the helpers' devices.
  [[nodiscard]] std::vector<std::string> helper_passes() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> labels;
    for (const auto& log : logs_) {
      for (const std::string& line : log->lines()) {
        if (line.starts_with("begin_compute_pass ")) labels.push_back(line.substr(19));
      }
    }
    return labels;
  }
  template <class Done>
  [[nodiscard]] static bool wait_for(Done done) {
    for (const auto until = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < until;) {
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return done();
  }

  vey_common::isolation::record::StuckRecord record_ =
      vey_common::isolation::record::StuckRecord::make([] {}, 1s).value();
  std::shared_ptr<vey_common::isolation::record::Recorded> recorded_ = record_.recorded();
  std::optional<SpawnTree<AheadTreeValue>> tree_;
  vk::DeviceDescriptor descriptor_;
  vk::BindGroupLayout group_;
  vk::PipelineLayout layout_;
  std::mutex mutex_;
  std::vector<std::thread::id> threads_;
  std::vector<vk::Device> devices_;
  std::vector<std::shared_ptr<vk::testing::CommandLog>> logs_;
  std::vector<std::string> errors_;
};

TEST_F(AheadTest, EveryJobIsDrawnOnceOnAHelpersOwnDeviceAndThreadAndNeverOnTheFramesDevice) {
  std::vector<PipelineJob> jobs;
  for (const auto* label : {"fill a", "fill b", "fill c"}) jobs.push_back(fill(label));
  for (const auto* label : {"fill d", "fill e"}) jobs.push_back(fill(label, true));
  auto frame_log = std::make_shared<vk::testing::CommandLog>();
  vk::testing::log_commands(*device_, frame_log);
  auto ahead = Ahead::start(tree_->root(), jobs, noting(), {.helpers = 2});
  ASSERT_TRUE(ahead);
  ASSERT_TRUE(wait_for([&] { return ahead->ended(); }));

  EXPECT_TRUE(ahead->progress()->all_passed());
  EXPECT_THAT(helper_passes(), UnorderedElementsAreArray({"fill a", "fill b", "fill c", "fill d", "fill e"}))
      << "each job once, on a helper";
  EXPECT_THAT(frame_log->lines(), IsEmpty()) << "the frame's device records nothing";
  vk::testing::log_commands(*device_, nullptr);
  std::lock_guard lock(mutex_);
  EXPECT_THAT(errors_, IsEmpty()) << "the frame's device's layout was made anew on each helper's";
  EXPECT_EQ(devices_.size(), 2u);
  EXPECT_THAT(devices_, Each(Ne(*device_)));
  EXPECT_THAT(threads_, Each(Ne(std::this_thread::get_id())));
  EXPECT_EQ(std::set(threads_.begin(), threads_.end()).size(), 2u) << "a thread per helper";
  for (const PipelineJob& job : jobs) {
    EXPECT_EQ(std::get<ComputeSlot>(job.slot)->get(), nullptr) << "the frame's slots are the build workers'";
  }
}

TEST_F(AheadTest, EachHelperMakesEverySampledStateAndTheHelpersProbeEachPairOnceAfterTheFirstScreensJobsAndBeforeTheRest) {
  std::vector<PipelineJob> jobs;
  PipelineJob screen = fill("first screen", true);
  screen.first = true;
  jobs.push_back(std::move(screen));
  for (const auto* label : {"fill a", "fill b", "fill c"}) jobs.push_back(fill(label, true));
  vk::Sampled sampled;
  sampled.views = {{vk::TextureFormat::Bc7RgbaUnormSrgb, 1, true}, {vk::TextureFormat::Depth32Float, 4},
                   {vk::TextureFormat::Rg11b10Float, 1}};
  sampled.samplers = {{.label = "repeat", .address_mode = vk::AddressMode::Repeat, .mag_filter = vk::FilterMode::Linear},
                      {.label = "anisotropic",
                       .mag_filter = vk::FilterMode::Linear,
                       .min_filter = vk::FilterMode::Linear,
                       .mipmap_filter = vk::FilterMode::Linear,
                       .max_anisotropy = 4}};
  // Read through a sampler, by texel alone, and by sample; one state read both ways.
  sampled.pairs = {{0, 1, vk::SampledWay::Gradients}, {1, std::nullopt}, {2, std::nullopt}, {2, 0, vk::SampledWay::Implicit}};
  auto ahead = Ahead::start(tree_->root(), jobs, noting(), {.helpers = 2, .sampled = sampled});
  ASSERT_TRUE(ahead);
  ASSERT_TRUE(wait_for([&] { return ahead->ended(); }));

  std::lock_guard lock(mutex_);
  ASSERT_EQ(logs_.size(), 2u);
  // The helper that took the first screen's job compiled it before any sampled state; each
  // helper made every state, and its share of the probes, before its first other job.
  std::size_t screens = 0;
  std::size_t probes = 0;
  for (const auto& log : logs_) {
    const std::vector<std::string> lines = log->lines();
    const auto is_probe = [](const std::string& l) { return l == "begin_render_pass sampling probe"; };
    probes += static_cast<std::size_t>(std::ranges::count_if(lines, is_probe));
    auto job = std::ranges::find_if(lines, [](const std::string& l) { return l.starts_with("begin_compute_pass "); });
    const auto first_state = std::ranges::find(lines, vk::state_text(sampled.views.front()));
    if (job != lines.end() && job < first_state) {
      ++screens;
      job = std::find_if(job + 1, lines.end(), [](const std::string& l) { return l.starts_with("begin_compute_pass "); });
    }
    if (job == lines.end()) continue;  // this helper found no job left
    const std::vector<std::string> before(lines.begin(), job);
    for (const auto& view : sampled.views) EXPECT_THAT(before, Contains(vk::state_text(view)));
    for (const auto& sampler : sampled.samplers) EXPECT_THAT(before, Contains(vk::state_text(sampler)));
    EXPECT_EQ(std::ranges::count_if(before, is_probe), std::ranges::count_if(lines, is_probe)) << "probes come first";
  }
  EXPECT_EQ(screens, 1u);
  EXPECT_EQ(probes, sampled.pairs.size()) << "each pair probed once, by one helper";
  EXPECT_THAT(errors_, IsEmpty());
}

// Pairs out of range are one warning, which names the first of them; the pairs in range are
// probed all the same and every job is still compiled.
TEST_F(AheadTest, PairsOutOfRangeAreOneWarningAndTheRestAreStillProbedAndCompiled) {
  vey_common::logging::testing::CapturedOnEveryThread everywhere(vey_common::logging::Level::Warn);
  ASSERT_TRUE(everywhere.taken()) << "no other global subscriber";
  std::vector<PipelineJob> jobs{fill("fill a", true), fill("fill b", true)};
  vk::Sampled sampled;
  sampled.views = {{vk::TextureFormat::Rgba8Unorm, 1}};
  sampled.samplers = {{.label = "plain"}};
  sampled.pairs = {{0, 0, vk::SampledWay::LevelZero},
                   {3, std::nullopt},
                   {0, 0, static_cast<vk::SampledWay>(9)},
                   {0, std::nullopt}};
  auto ahead = Ahead::start(tree_->root(), jobs, noting(), {.helpers = 1, .sampled = sampled});
  ASSERT_TRUE(ahead);
  ASSERT_TRUE(wait_for([&] { return ahead->ended(); }));

  EXPECT_THAT(helper_passes(), UnorderedElementsAreArray({"fill a", "fill b"}));
  std::vector<nlohmann::json> warnings;
  for (const std::string& line : everywhere.lines()) {
    auto event = nlohmann::json::parse(line);
    if (event["fields"]["message"] == kProbeSkipped) warnings.push_back(std::move(event));
  }
  ASSERT_EQ(warnings.size(), 1u) << "two pairs out of range, one warning";
  const auto error = nlohmann::json::parse(warnings[0]["fields"]["error"].get<std::string>());
  EXPECT_EQ(error["view"], 3) << error.dump();
  EXPECT_EQ(error["views"], 1) << error.dump();
  std::lock_guard lock(mutex_);
  ASSERT_EQ(logs_.size(), 1u);
  EXPECT_EQ(std::ranges::count(logs_[0]->lines(), std::string("begin_render_pass sampling probe")), 2)
      << "the two pairs in range";
  EXPECT_THAT(errors_, IsEmpty());
}

TEST_F(AheadTest, AStopWhileAHelpersDeviceStillCompilesEndsTheHelperAtOnce) {
  std::vector<PipelineJob> jobs{fill("fill a"), fill("fill b")};
  // The helper's first submission never ends, as a compile that outlasts the run.
  auto ahead = Ahead::start(tree_->root(), jobs, noting([](const vk::Device& d) { vk::testing::hold_next_submission(d); }),
                            {.helpers = 1});
  ASSERT_TRUE(ahead);
  ASSERT_TRUE(wait_for([&] { return !helper_passes().empty(); }));
  EXPECT_FALSE(ahead->progress()->passed(0));

  // A helper that waited for its device would still run at the deadline and be reported stuck.
  auto finished = tree_->finish(60s);
  tree_.reset();
  EXPECT_TRUE(finished) << "the helper ended at the stop";
  EXPECT_TRUE(ahead->ended());
  EXPECT_TRUE(ahead->progress()->all_passed()) << "what the helpers left goes to the frame's device";
}

TEST_F(AheadTest, WithoutAHelperDeviceOrWithoutHelpersEveryJobIsPassedToTheFramesDevice) {
  std::vector<PipelineJob> jobs{fill("fill a"), fill("fill b")};
  auto none = Ahead::start(tree_->root(), jobs, [] { return std::optional<vk::Device>(); }, {.helpers = 2});
  ASSERT_TRUE(none);
  ASSERT_TRUE(wait_for([&] { return none->ended(); }));
  EXPECT_TRUE(none->progress()->all_passed());

  auto gpu = Ahead::start(tree_->root(), jobs, noting(), {.helpers = 0});
  ASSERT_TRUE(gpu);
  EXPECT_TRUE(gpu->progress()->all_passed()) << "at once";
  EXPECT_THAT(helper_passes(), IsEmpty());
}

// The calling thread's niceness.
int own_niceness() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

TEST_F(AheadTest, AHelperAndTheThreadsItsDeviceStartsRunBelowTheFramesPriority) {
  std::vector<PipelineJob> jobs{fill("fill a")};
  std::optional<int> helper;
  std::optional<int> started;  // by a thread the helper starts, as the driver starts its queue thread
  auto make = helper_device(true, adapter_->info(), descriptor_);
  auto ahead = Ahead::start(tree_->root(), jobs,
                            [&]() -> std::optional<vk::Device> {
                              std::lock_guard lock(mutex_);
                              helper = own_niceness();
                              std::thread([&] { started = own_niceness(); }).join();
                              return make();
                            },
                            {.helpers = 1});
  ASSERT_TRUE(ahead);
  ASSERT_TRUE(wait_for([&] { return ahead->ended(); }));
  std::lock_guard lock(mutex_);
  const int frame = own_niceness();
  ASSERT_LT(frame, kHelperNiceness) << "the test itself runs at the helpers' niceness";
  EXPECT_EQ(helper, kHelperNiceness);
  EXPECT_EQ(started, kHelperNiceness);
  EXPECT_EQ(own_niceness(), frame) << "the thread that started the helpers keeps its own";
}

TEST(HelperCount, OnePerProcessorTheBuildWorkersLeaveOnACpuDeviceAndNoneOnAGpu) {
  EXPECT_EQ(helper_count(vk::DeviceType::Cpu, 100, 8), 6u);
  EXPECT_EQ(helper_count(vk::DeviceType::Cpu, 100, 2), 1u);
  EXPECT_EQ(helper_count(vk::DeviceType::Cpu, 3, 8), 3u) << "at most one per job";
  EXPECT_EQ(helper_count(vk::DeviceType::Cpu, 0, 8), 0u);
  EXPECT_EQ(helper_count(vk::DeviceType::DiscreteGpu, 100, 8), 0u);
  EXPECT_EQ(helper_count(vk::DeviceType::IntegratedGpu, 100, 8), 0u);
}

}  // namespace
}  // namespace vey_render::pipeline
