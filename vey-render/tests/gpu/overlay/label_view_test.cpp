// A view's label layout on the device: the params it gives with and without a label frame and an
// atlas, the arena it sizes and restarts, and the groups that come back through its read-back ring
// one frame later.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/overlay/labels/view.hpp"
#include "vey-render/src/renderer/scene_parts.hpp"
#include "vey-render/tests/support/storage_copy.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"

namespace vey_render::overlay::labels {
namespace {

namespace vk = vey_render::vk;
namespace proto = vey_protocol;
using vey_render::labels::HeldGroup;
using vey_render::labels::LabelFrame;
using vey_render::labels::ShipPair;

// Stands for no focus and for a label without a root; 0 cannot, being the index of the first
// label.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

proto::ShipId ship(std::uint64_t id) { return *proto::ShipId::make(id); }

class LabelViewTest : public vk::test::GpuMemoryTest {
 protected:
  // Opens a scene with ships 1 to `ships`, all of one class and team. The checks are EXPECT
  // because gtest's ASSERT macros return without a value and this function returns a scene.
  scene::Scene scene_with(std::uint64_t ships) {
    auto opened = scene::Scene::open(
        context(), nullptr, [](const proto::AssetName&) -> std::optional<scene::KindId> { return std::nullopt; },
        renderer::scene_parts());
    EXPECT_TRUE(opened);
    scene::SceneChanges changes;
    for (std::uint64_t id = 1; id <= ships; ++id) {
      changes.push_back(scene::ShipAppeared{
          {ship(id), scene::ClassId{0}, scene::Team::Bravo, proto::owner::Station{}, *proto::NonZeroU16::make(1)}});
    }
    scene::PendingRows pending;
    EXPECT_TRUE(opened->apply(context(), 10, 0.0f, changes, pending, {}, vey_render::assets::KindTables{}));
    return std::move(*opened);
  }

  // The hold distance is above the 32 px cell on purpose, so that the clamp in params shows. Focus
  // and held groups stay unset.
  static LabelFrame frame() {
    LabelFrame f;
    f.join_distance = 16.0f;
    f.hold_distance = 40.0f;
    f.frame_time = 0.02f;
    f.ship_names_shown = true;
    return f;
  }

  // One frame's clear and read-back, submitted and waited for.
  void record(LabelView& view, const vey_shader_common::LabelParams& p) {
    // No grouping kernel runs between the clear and the read-back, so the roots that prepare
    // uploaded come back as they were. The wait lets the next prepare find the read-back finished.
    auto encoder = device_->create_command_encoder("labels");
    view.clear(encoder, p);
    view.read_back(encoder, p);
    device_->queue().submit(encoder.finish());
    device_->poll(vk::Wait::yes);
  }
};

TEST_F(LabelViewTest, LabelsAreOffWithoutALabelFrameOrAnAtlas) {
  auto view = LabelView::open(context());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->capacity(), 64u);
  scene::Scene scene = scene_with(3);
  // A prepare without a label frame must succeed too; only the flags in params tell that labels
  // are off.
  ASSERT_TRUE(view->prepare(context(), scene, nullptr, {0, 0, 128, 128}));
  EXPECT_EQ(view->params(true, {256, 256}, 4, 12).sections[0], 0u) << "no label frame";
  const LabelFrame f = frame();
  ASSERT_TRUE(view->prepare(context(), scene, &f, {0, 0, 128, 128}));
  // The label frame is there this time, so the missing atlas alone turns the flags to 0. The
  // capacity is still filled in.
  const auto off = view->params(false, {256, 256}, 4, 12);
  EXPECT_EQ(off.sections[0], 0u) << "no atlas";
  EXPECT_EQ(off.sections[4], 64u);

  const auto on = view->params(true, {512, 256}, 4, 12);
  // Bit 8, the held groups, is absent because this frame brings none.
  EXPECT_EQ(on.sections[0], 1u | 2u) << "labels on, names shown";
  EXPECT_EQ(on.values[0], 16.0f) << "join";
  // min(40, 32) = 32.
  EXPECT_EQ(on.values[1], 32.0f) << "hold at most one cell";
  EXPECT_EQ(on.values[5], 0.3f) << "fade";
  EXPECT_EQ(on.values[6], 4.0f) << "leader";
  EXPECT_EQ(on.scale[0], 512.0f);
  EXPECT_EQ(on.sections[2], 4u);
  EXPECT_EQ(on.sections[3], 12u);
  EXPECT_EQ(on.sections[26], kNone) << "no focus";
  // Every ship row and every chain row is a label.
  const auto rows = std::uint32_t(scene.rows().ship_rows().size());
  // A chain row takes 192 bytes, 48 words of 32 bits.
  const auto chains = std::uint32_t(scene.part<missiles::Mirror>().chain_table().size() / 192);
  EXPECT_EQ(rows, 3u);
  EXPECT_EQ(on.sections[27], rows) << "ship labels";
  // Ship labels come first and chain labels follow, so label rows + c is chain c.
  EXPECT_EQ(on.sections[28], rows + chains) << "label count";
}

// Held groups are uploaded as the roots the kernels start from; read back unchanged, they come out
// as the pairs of the group one prepare later, and a prepare without a label frame keeps them.
TEST_F(LabelViewTest, RootsReadBackBecomeTheGroupsOfTheNextPrepare) {
  auto view = LabelView::open(context());
  ASSERT_TRUE(view);
  scene::Scene scene = scene_with(3);
  LabelFrame f = frame();
  // Given as 2 then 1, yet the root comes out as ship 1. Ship 3 is in no group and must appear in
  // no pair.
  f.held_groups = std::vector<HeldGroup>{{ship(2), ship(1)}};
  ASSERT_TRUE(view->prepare(context(), scene, &f, {0, 0, 128, 128}));
  const auto p = view->params(true, {256, 256}, 4, 12);
  EXPECT_NE(p.sections[0] & 8u, 0u) << "ship groups held";
  record(*view, p);
  // The read-back is already complete here, but groups() changes only inside prepare.
  EXPECT_TRUE(view->groups().ships.empty()) << "taken by the next prepare only";

  ASSERT_TRUE(view->prepare(context(), scene, nullptr, {0, 0, 128, 128}));
  // Each pair is a ship and its root; the root is listed too, paired with itself.
  const std::vector<ShipPair> want{{ship(1), ship(1)}, {ship(2), ship(1)}};
  EXPECT_EQ(view->groups().ships, want);
  EXPECT_TRUE(view->groups().volleys.empty());
  // Nothing was recorded since the last prepare, so there is no read-back to take.
  ASSERT_TRUE(view->prepare(context(), scene, nullptr, {0, 0, 128, 128}));
  EXPECT_EQ(view->groups().ships, want) << "no new read-back: the groups stay";
}

// One label more than the 64 a view opens with, the smallest count that forces the arena to grow.
TEST_F(LabelViewTest, SixtyFiveLabelsGrowTheCapacityTo128AndRestartTheGroups) {
  auto view = LabelView::open(context());
  ASSERT_TRUE(view);
  scene::Scene scene = scene_with(65);
  const LabelFrame f = frame();
  ASSERT_TRUE(view->prepare(context(), scene, &f, {0, 0, 128, 128}));
  EXPECT_EQ(view->capacity(), 128u);
  const auto p = view->params(true, {256, 256}, 4, 12);
  EXPECT_EQ(p.sections[4], 128u);
  EXPECT_EQ(p.sections[28], 65u + std::uint32_t(scene.part<missiles::Mirror>().chain_table().size() / 192));
  // sections[24] is the arena's length in words; the buffer is rounded up to a power of two, so
  // 5000 words would take 8192 × 4 = 32768 bytes.
  EXPECT_EQ(view->words().size(), std::bit_ceil(std::uint64_t{p.sections[24]}) * 4);
  // The first `capacity` words hold the roots kept from the frame before. Sections start at
  // multiples of the capacity, so after growing the old contents would be read in the wrong
  // places; each of these words must say no root instead.
  const auto words = read_words(vk::test::storage_copy(*device_, view->words()), 128);
  EXPECT_EQ(words, std::vector<std::uint32_t>(128, kNone)) << "no group from the past";
}

}  // namespace
}  // namespace vey_render::overlay::labels
