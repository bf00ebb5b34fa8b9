// The sprite pass's lists and its recording conditions: the key capacity the device allows, the
// lists made and grown under the memory line (one warning for a refused growth, ever), and nothing
// recorded without a flipbook, before every pipeline is built or without a live ring.
#include "vey-render/src/smoke/sprites/pass.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/logging/subscriber.hpp"
#include "vey-common/tests/logging/capture.hpp"
#include "vey-render/src/quality/tuning.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/build_jobs.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/gpu_pass.hpp"
#include "vey-render/tests/support/smoke_file.hpp"

namespace vey_render::smoke::sprites {
namespace {

namespace vk = vey_render::vk;

// Exercises the sprites pass without real scene data: the fixture makes buffers of plausible
// sizes, opens one view on first use and bundles them into the frame that record takes. Warnings
// go through a subscriber into captured JSON lines, and device commands into a log, so the tests
// can count both. The list tests fake the device's memory figures to refuse a chosen allocation,
// then compare buffer sizes and counted memory. The last test adds the recording conditions one by
// one, flipbook, pipelines and a live ring, and expects dispatches only when the three hold
// together.
class SpritesPassTest : public vey_render::test::GpuPassTest<SpritesPass> {
 protected:
  void SetUp() override {
    GpuPassTest::SetUp();
    if (HasFatalFailure()) return;
    queue_.emplace(device_->queue());
    view_buffer_ = uniform("view", 192);
    light_params_ = uniform("light params", 176);
    scene_light_ = uniform("scene light", 176);
    sky_ = uniform("sky params", 48);
    cull_ = uniform("cull params", 144);
    // Room for four rings of 80 bytes, with 32 joints of 32 bytes for each in the next buffer;
    // this matches the live count of 4 that the recording test passes.
    rings_ = storage("trail rings", 80 * 4);
    joints_ = storage("trail joints", 32 * 32 * 4);
    poses_ = storage("poses", 32);
    missiles_ = storage("missiles", 160);
    chains_ = storage("chains", 192);
    kinds_ = storage("kinds", 64);
    light_counts_ = storage("light counts", 32);
    lights_ = storage("lights", 48 * 4);
    masks_ = storage("light masks", 2304 * 64 * 4);
  }
  void TearDown() override {
    // The view was opened by the pass, so it is dropped before the pass, and both before the base
    // teardown.
    view_.reset();
    pass_.reset();
    GpuTest::TearDown();
  }

  vk::Buffer storage(const char* label, std::uint64_t bytes) {
    return device_->create_buffer({label, bytes, vk::test::kStorage});
  }
  vk::Buffer uniform(const char* label, std::uint64_t bytes) {
    return device_->create_buffer({label, bytes, vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst});
  }
  // The view is opened at the first call and kept, so the frames of one test share it.
  const SpritesView& view() {
    if (!view_) {
      auto made = pass_->open_view(context(), {view_buffer_, light_params_, scene_light_, sky_, cull_});
      EXPECT_TRUE(made.has_value());
      view_.emplace(std::move(*made));
    }
    return *view_;
  }
  // An empty `rings` stands for a scene without a trail pool, which differs from a pool whose live
  // count is zero.
  SpritesFrame frame(std::optional<RingSource> rings) {
    return SpritesFrame{*queue_, *device_, view(), rings, 0, quality::Level{2}, tuning_.trail,
                        poses_, missiles_, chains_, kinds_, light_counts_, lights_, masks_, nullptr};
  }
  // Each captured line is one JSON object; the subscriber's filter keeps events below Warn out of
  // the list.
  std::vector<nlohmann::json> warnings() const {
    std::vector<nlohmann::json> out;
    for (const auto& line : lines_->lines) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  std::vector<std::string> commands() const { return log_->lines(); }

  std::optional<SpritesView> view_;
  std::optional<vk::Queue> queue_;
  quality::Tuning tuning_ = quality::Tuning::defaults();
  vk::Buffer view_buffer_, light_params_, scene_light_, sky_, cull_;
  vk::Buffer rings_, joints_, poses_, missiles_, chains_, kinds_, light_counts_, lights_, masks_;
  std::shared_ptr<vk::testing::CommandLog> log_ = std::make_shared<vk::testing::CommandLog>();
  std::shared_ptr<vey_common::logging::testing::CapturedLines> lines_ =
      std::make_shared<vey_common::logging::testing::CapturedLines>();
  std::unique_ptr<vey_common::logging::Subscriber> subscriber_ =
      vey_common::logging::Subscriber::Builder()
          .with(std::make_unique<vey_common::logging::JsonLinesLayer>(lines_),
                vey_common::logging::level_filter(vey_common::logging::Level::Warn))
          .build();
  // Declared last on purpose of order: members are destroyed in reverse, so the scoped default
  // ends before the subscriber it points to. As a member it is also in force before SetUp, so
  // warnings from making the pass are captured too.
  vey_common::logging::ScopedDefault scoped_{*subscriber_};
};

TEST(SpriteKeyCapacity, IsTheShadeRowsOneBindingAddressesUpTo128MiB) {
  // A key needs one shade row of 48 bytes, and a part row does not count: 134,217,728 / 48 =
  // 2,796,202.67 gives 2,796,202, and 48,047 / 48 gives 1000.
  EXPECT_EQ(lists::key_capacity(128ull << 20), 2'796'202u);
  EXPECT_EQ(lists::key_capacity(1ull << 40), 2'796'202u) << "128 MiB is the ceiling";
  EXPECT_EQ(lists::key_capacity(48 * 1000 + 47), 1000u);
  EXPECT_EQ(lists::key_capacity(47), 0u);
}

TEST_F(SpritesPassTest, TheListsStartAtTheirTableSizesWithTheDevicesKeyCapacity) {
  // lavapipe allows a 128 MiB storage binding: 21 MiB of keys and 128 MiB of shades.
  EXPECT_EQ(pass_->key_capacity(), 2'796'202u);
  const auto& l = pass_->lists();
  // With a ring capacity of 0 the lists that follow the rings still hold one element each: one
  // lane first of 4 bytes, one block sum of 8 and one own light of 48. The shades take 134,217,696
  // bytes, 32 short of the 128 MiB binding.
  const std::pair<const binding::TrackedBuffer*, std::uint64_t> sizes[] = {
      {&l.occupancy, 9220},  {&l.lane_firsts, 4},  {&l.block_sums, 8},
      {&l.totals, 16},       {&l.draws, 32},       {&l.shade_dispatch, 12},
      {&l.keys, 2'796'202ull * 8}, {&l.shades, 2'796'202ull * 48}, {&l.tiles, 1'843'200},
      {&l.own_lights, 48}};
  const char* labels[] = {"smoke occupancy", "sprite lane firsts", "sprite block sums", "sprite totals",
                          "sprite draws", "sprite shade dispatch", "sprite keys", "sprite shades", "smoke tiles",
                          "smoke own lights"};
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    EXPECT_EQ(sizes[i].first->get().size(), sizes[i].second) << labels[i];
    EXPECT_EQ(sizes[i].first->get().label(), labels[i]);
    total += sizes[i].second;
  }
  // These two supply arguments for indirect commands, which a buffer may do only if it was created
  // with the indirect usage.
  EXPECT_TRUE(l.draws.get().usage() & vk::BufferUsage::kIndirect);
  EXPECT_TRUE(l.shade_dispatch.get().usage() & vk::BufferUsage::kIndirect);
  EXPECT_EQ(l.ring_capacity, 0u);
  // A lower bound, since the subsystem's count may hold more than these ten lists.
  EXPECT_GE(memory_->counted(memory::Subsystem::Mesh), total);
}

TEST_F(SpritesPassTest, ARefusedListReturnsItsSizeAndReleasesTheListsBeforeIt) {
  // In the order in which the lists are made, so that sizes[after] is the first one refused. With
  // `after` at 6 the six small lists are made and the keys are refused, with 22,369,616 bytes in
  // the error.
  const std::uint64_t sizes[] = {9220, 4, 8, 16, 32, 12, 2'796'202ull * 8, 2'796'202ull * 48, 1'843'200, 48};
  // The pass's own lists are already in this count; the failed second set must bring it back to
  // exactly this value.
  const auto counted = memory_->counted(memory::Subsystem::Mesh);
  for (std::uint64_t after = 0; after < std::size(sizes); ++after) {
    SCOPED_TRACE(after);
    vk::testing::fake_memory_figures(*device_, test::kNothingFits, after);
    const auto made = lists::Lists::make(context(), pass_->key_capacity());
    vk::testing::real_memory_figures(*device_);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), (memory::OutOfBudget{memory::Subsystem::Mesh, quality::Bytes{sizes[after]}}));
    EXPECT_EQ(memory_->counted(memory::Subsystem::Mesh), counted);
  }
}

TEST_F(SpritesPassTest, GrowthFollowsTheRingsAndARefusalWarnsOnceAndHoldsTheSize) {
  pass_->prepare_rings(context(), 3);
  // A reference into the pass, so each check below sees the buffers as the latest growth left
  // them.
  const auto& l = pass_->lists();
  EXPECT_EQ(l.ring_capacity, 3u);
  // A ring has 32 lanes, so 3 rings make 96 lanes of 4 bytes.
  EXPECT_EQ(l.lane_firsts.get().size(), 96u * 4);
  EXPECT_EQ(l.block_sums.get().size(), 2u * 8) << "96 lanes in blocks of 64";
  EXPECT_EQ(l.own_lights.get().size(), 3u * 48);
  pass_->prepare_rings(context(), 2);
  EXPECT_EQ(l.ring_capacity, 3u) << "never shrinks";

  // The lane firsts grow, the block sums are refused: the capacity stays for a later retry.
  vk::testing::fake_memory_figures(*device_, test::kNothingFits, 1);
  pass_->prepare_rings(context(), 100);
  // Now the first request is refused. The lane firsts keep the 3200 lanes they reached in the call
  // before, so a partly finished growth is not undone.
  vk::testing::fake_memory_figures(*device_, test::kNothingFits, 0);
  pass_->prepare_rings(context(), 100);
  vk::testing::real_memory_figures(*device_);
  // The capacity moves only when the whole growth succeeds; until then it names a ring count that
  // every list can hold.
  EXPECT_EQ(l.ring_capacity, 3u);
  EXPECT_EQ(l.lane_firsts.get().size(), 3200u * 4);
  EXPECT_EQ(l.block_sums.get().size(), 2u * 8);
  const auto logged = warnings();
  ASSERT_EQ(logged.size(), 1u) << "one warning for the pass's life";
  EXPECT_EQ(logged[0]["fields"]["message"],
            "the memory line refused the sprite lists' growth: the lists hold their size");
  EXPECT_TRUE(pass_->warned());

  // The same request goes through with the real figures: 100 rings are 3200 lanes in 50 blocks of
  // 64.
  pass_->prepare_rings(context(), 100);
  EXPECT_EQ(l.ring_capacity, 100u);
  EXPECT_EQ(l.block_sums.get().size(), 50u * 8);
  EXPECT_EQ(l.own_lights.get().size(), 100u * 48);
  // The successful growth logs nothing, and the earlier warning stays the only one.
  EXPECT_EQ(warnings().size(), 1u);
}

TEST_F(SpritesPassTest, NothingIsRecordedWithoutAFlipbookPipelinesOrALiveRing) {
  vk::testing::log_commands(*device_, log_);
  const RingSource live{rings_, joints_, 4};
  const RingSource dead{rings_, joints_, 0};
  auto encoder = device_->create_command_encoder("smoke");
  EXPECT_FALSE(pass_->record(encoder, frame(live))) << "no flipbook";
  ASSERT_TRUE(pass_->set_flipbook(context(), test::smoke_file({{{0, 16}}, 4, 1})));
  EXPECT_FALSE(pass_->record(encoder, frame(live))) << "pipelines not built";
  vey_render::test::build_jobs(*device_, jobs_);
  ASSERT_TRUE(pass_->ready());
  EXPECT_FALSE(pass_->record(encoder, frame(dead))) << "no live ring";
  EXPECT_FALSE(pass_->record(encoder, frame(std::nullopt))) << "no trail pool";
  // Covers the four calls above together: a refused record must not even open a compute pass.
  for (const auto& line : commands()) EXPECT_EQ(line.find("begin_compute_pass"), std::string::npos) << line;
  // Flipbook and pipelines are there by now, so the answer turns on the argument alone.
  EXPECT_FALSE(pass_->drawable(0));
  EXPECT_TRUE(pass_->drawable(1));

  // With all three, the seven kernels in order, the last one dispatched from the shade dispatch.
  pass_->prepare_rings(context(), 4);
  // Drops what was logged so far, so that the list below comes from this one recording.
  log_->entries.clear();
  EXPECT_TRUE(pass_->record(encoder, frame(live)));
  std::vector<std::string> dispatches;
  for (const auto& line : commands()) {
    // The prefix matches both the direct and the indirect form; the indirect one shows no group
    // counts, because the GPU reads them from a buffer.
    if (line.starts_with("dispatch")) dispatches.push_back(line);
  }
  EXPECT_EQ(dispatches, (std::vector<std::string>{"dispatch 37 1 1", "dispatch 1 1 1", "dispatch 2 1 1",
                                                  "dispatch 1 1 1", "dispatch 2 1 1", "dispatch 2304 1 1",
                                                  "dispatch_indirect 0"}));
  device_->queue().submit(encoder.finish());
  // Detaches the log before the fixture is torn down.
  vk::testing::log_commands(*device_, nullptr);
}

}  // namespace
}  // namespace vey_render::smoke::sprites
