// An open scene on the device: the tables it opens with, what they hold once the waiting rows
// are written in, how they grow (and what a refusal leaves), the overlay rule and the figures the
// handle gives the frame.
#include "vey-render/src/scene/scene.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "vey-render/src/effects/scene/scene_effects.hpp"
#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/overlay/kept/scene_overlays.hpp"
#include "vey-render/src/renderer/scene_parts.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/src/scene/clip_scene.hpp"
#include "vey-render/src/overlay/items/targets.hpp"
#include "vey-render/src/overlay/kept/class_tables.hpp"
#include "vey-render/src/scene/records/descriptors.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"
#include "vey-render/tests/support/storage_copy.hpp"
#include "vey-render/tests/support/scene_rows_check.hpp"
#include "vey_render_test_shaders.hpp"

namespace vey_render::scene {
namespace {

// No model kind installed: the mirror's books find no kind.
const vey_render::assets::KindTables kNoTables{};

namespace vk = vey_render::vk;
namespace proto = vey_protocol;
using memory::Subsystem;
using vk::test::bytes_of;
using vk::BufferUsage::kCopyDst;
using vk::BufferUsage::kCopySrc;
using vk::BufferUsage::kStorage;
using vk::BufferUsage::kUniform;

constexpr std::uint64_t kMib = 1ull << 20;
// A line of 0 bytes: every resource the memory line is asked for is refused.
constexpr vk::MemoryFigures kNothingFits{256 * kMib, 0};

// Dereferences the result unchecked, so a test may pass only text that AssetName::make accepts.
// The same holds for the id given to ship() below.
proto::AssetName name(const char* text) { return *proto::AssetName::make(text); }
ShipId ship(std::uint64_t id) { return *ShipId::make(id); }

// A ship owned by the station, or by player `owner` when one is given. Appearing already takes a
// row among the CPU ship rows, but the scene's lookups give no row for the ship until a moved()
// follows.
SceneChange appeared(std::uint64_t id, std::uint16_t class_id = 0, std::optional<std::uint64_t> owner = {}) {
  proto::Owner o = proto::owner::Station{};
  if (owner) o = proto::owner::Player{*proto::PlayerId::make(*owner)};
  return ShipAppeared{{ship(id), ClassId{class_id}, Team::Bravo, o, *proto::NonZeroU16::make(1)}};
}
// The rotation has unit length (0.36 + 0.64 = 1). `x` goes into the position and, as the remainder
// of 97, into the velocity, so two moves with different `x` give different rows and a row that was
// not written shows up in a comparison.
SceneChange moved(std::uint64_t id, Tick tick, int x = 0) {
  vey_shader_common::MotionSegment s{};
  s.orientation = *vey_shader_common::Orientation::round(vey_shader_common::vec4(0.0f, 0.6f, 0.0f, 0.8f));
  s.position = {x, 64, -64};
  s.velocity = vey_shader_common::Fixed<vey_shader_common::ShipVelocity>(x % 97, 3, -5);
  return ShipMoved{ship(id), tick, {tick, s}};
}
SceneChange gone(std::uint64_t id) { return ShipGone{ship_end::Ended{}, ship(id), 1}; }

// Finds no kind for any name. It suits scenes without a field; a field that lists a rock kind
// would fail to open with it, as the missing "ice" does below.
const KindNamed kNoKinds = [](const proto::AssetName&) -> std::optional<KindId> { return std::nullopt; };

class SceneTest : public vk::test::GpuMemoryTest {
 protected:
  // Puts the real figures back even when an assertion ended the test between refuse_after() and
  // allow(). The device is checked first because a set-up that stopped early may have left none.
  void TearDown() override {
    if (device_) vk::testing::real_memory_figures(*device_);
    GpuTest::TearDown();
  }
  // Lets the next `after` requests to the memory line see the true figures and refuses those that
  // follow. With 0 the very next request fails; with 1 the first table grows and the second is
  // refused. It holds until allow().
  void refuse_after(std::uint64_t after) { vk::testing::fake_memory_figures(*device_, kNothingFits, after); }
  void allow() { vk::testing::real_memory_figures(*device_); }

  // For openings that must succeed: a failure is recorded, but the result is dereferenced all the
  // same. Tests of a failing opening call Scene::open themselves.
  Scene open(const vey_asset::field::FieldLayout* field = nullptr, const KindNamed& kinds = kNoKinds) {
    auto opened = Scene::open(context(), field, kinds, renderer::scene_parts());
    EXPECT_TRUE(opened.has_value());
    return std::move(*opened);
  }

  // A storage table's bytes.
  std::vector<std::byte> table_bytes(const vk::Buffer& table) {
    // Reads the buffer's whole size, not just the rows in use, so the padding rows can be checked
    // as well.
    return read(vk::test::storage_copy(*device_, table), 0, table.size());
  }

  // What the upload kernels will do: each waiting row written to its slot of the table, rows
  // beyond the table dropped.
  void write_pending(const Scene& scene, PendingRows& pending) {
    for (const auto& [index, row] : pending.ships) {
      // A row fits only if its end lies inside the table. Ship row 4 ends at 5 × 112 = 560 bytes,
      // so a table of four rows (448 bytes) drops it. Nothing is lost by that, since the growth
      // that makes room writes the table from the CPU rows.
      if ((index + 1) * sizeof(ShipRow) <= scene.ship_table().size())
        device_->queue().write_buffer(scene.ship_table().get(), index * sizeof(ShipRow), bytes_of(std::array{row}));
    }
    for (const auto& [index, row] : pending.placed) {
      if ((index + 1) * sizeof(PlacedRow) <= scene.placed_table().size())
        device_->queue().write_buffer(scene.placed_table().get(), index * sizeof(PlacedRow), bytes_of(std::array{row}));
    }
    // The rows count as taken, the dropped ones too. Left in place they would be written again
    // with the next batch.
    pending = {};
  }

  // The table holds the CPU rows and, after them, empty rows.
  template <class Row>
  void expect_table(const gpu_tables::Table& table, std::span<const Row> rows, const Row& empty, const char* what) {
    // Assertions here leave only this helper, not the test that called it; a caller that must stop
    // on a mismatch has to ask HasFailure() itself.
    const auto bytes = table_bytes(table.get());
    ASSERT_EQ(bytes.size() % sizeof(Row), 0u);
    ASSERT_GE(bytes.size() / sizeof(Row), rows.size()) << what;
    // Walks every slot of the table, not just those with a CPU row. For three rocks in a table of
    // four rows, slots 0 to 2 are compared with the rocks and slot 3 with the empty row, so stale
    // data in the padding fails too.
    for (std::size_t i = 0; i < bytes.size() / sizeof(Row); ++i) {
      Row read{};
      // Copied out because the read-back is plain bytes, not Row objects.
      std::memcpy(&read, bytes.data() + i * sizeof(Row), sizeof(Row));
      ASSERT_TRUE(testing::same_row(read, i < rows.size() ? rows[i] : empty)) << what << " row " << i;
    }
  }
  // Holds only when no rows are waiting: either a growth has just written the whole table or
  // write_pending() has run. With rows still in PendingRows the table rightly lags behind the CPU
  // rows.
  void expect_tables(const Scene& scene) {
    expect_table(scene.ship_table(), scene.rows().ship_rows(), empty_ship_row(), "ship table");
    expect_table(scene.placed_table(), scene.rows().placed_rows(), empty_placed_row(), "placed table");
  }

};

TEST_F(SceneTest, GrowMakesExactlyTheRowsAskedForWithoutCopyingAndARefusalKeepsTheTable) {
  constexpr gpu_tables::TableDescriptor kWords{"words", 12, kStorage | kCopySrc | kCopyDst};
  // Asking for 0 rows still gives one row of 12 bytes, so the buffer is never empty.
  auto table = *gpu_tables::shared_buffer(context(), kWords, 0);
  EXPECT_EQ(table.size(), 12u);
  device_->queue().write_buffer(table.get(), 0, bytes_of(std::array<std::uint32_t, 3>{7, 8, 9}));
  // False means the table was already large enough and stays the same buffer; true means it was
  // replaced. One row fits in the 12 bytes there are, while three need 36, and the size is exact,
  // with no rounding up.
  EXPECT_EQ(gpu_tables::grow(context(), table, kWords, 1), false);
  EXPECT_EQ(gpu_tables::grow(context(), table, kWords, 3), true);
  EXPECT_EQ(table.size(), 36u);
  EXPECT_EQ(read_words(table.get(), 9), std::vector<std::uint32_t>(9, 0)) << "nothing is copied";
  // A table never shrinks: two rows fit in the 36 bytes, so nothing is done.
  EXPECT_EQ(gpu_tables::grow(context(), table, kWords, 2), false);
  refuse_after(0);
  // The refused figure is the whole new buffer, 10 × 12 = 120 bytes, not the 84 it would add,
  // because the new buffer is made while the old one is kept.
  EXPECT_EQ(gpu_tables::grow(context(), table, kWords, 10), std::unexpected(memory::OutOfBudget{Subsystem::Mesh, {120}}));
  // The largest row count times 12 does not fit in 64 bits. The size stops at the largest value,
  // so the request is refused; a wrapped product could have looked small enough to grant.
  EXPECT_EQ(gpu_tables::shared_buffer(context(), kWords, std::numeric_limits<std::uint64_t>::max()).error(),
            (memory::OutOfBudget{Subsystem::Mesh, {std::numeric_limits<std::uint64_t>::max()}}));
  allow();
  EXPECT_EQ(table.size(), 36u);
  // Only the 36-byte buffer is counted: the first one of 12 bytes was given back when it was
  // replaced, and the two refusals added nothing.
  EXPECT_EQ(memory_->counted(Subsystem::Mesh), 36u);
}

TEST_F(SceneTest, WithoutAFieldEachTableHoldsOnePaddingRow) {
  Scene scene = open();
  EXPECT_EQ(scene.ship_table().size(), 112u);
  EXPECT_EQ(scene.placed_table().size(), 48u);
  EXPECT_TRUE(scene.rows().placed_rows().empty());
  expect_tables(scene);
  // An empty ship row is not all zero bytes: the word at byte 60 holds 3. A buffer that is merely
  // zero-filled would not do, so opening has to write the padding row.
  const auto ship_words = table_bytes(scene.ship_table().get());
  std::uint32_t largest = 0;
  std::memcpy(&largest, ship_words.data() + 60, 4);
  EXPECT_EQ(largest, 3u);
}

TEST_F(SceneTest, AFieldsRocksArePlacedRowsOfTheirInstalledKinds) {
  vey_asset::field::FieldLayout field{};
  field.rock_kinds = {name("basalt"), name("ice")};
  const vey_shader_common::vec4 turned(0.0f, 0.0f, 0.6f, 0.8f);
  // The first number of each rock is an index into rock_kinds: ice, basalt, and 7, which is past
  // the list of two.
  field.rocks = {{1, {{10, 20, 30}, turned}, 2.5f}, {0, {{-5, 0, 5}, turned}, 1.0f}, {7, {{0, 0, 0}, turned}, 3.0f}};

  const auto only_basalt = [](const proto::AssetName& n) -> std::optional<KindId> {
    if (n == name("basalt")) return 7;
    return std::nullopt;
  };
  // "ice" is not installed, so the whole opening fails and the error names it; the scene does not
  // open with that rock left out.
  const auto missing = Scene::open(context(), &field, only_basalt, renderer::scene_parts());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), OpenSceneError{OpenSceneError::RockKindMissing{name("ice")}});
  EXPECT_EQ(memory_->counted(Subsystem::Mesh), 0u) << "nothing made is kept";

  // Ice becomes kind 9 and anything else kind 7. A row stores its kind plus one, hence 10 and 8
  // below, which leaves 0 to mean no kind.
  const auto both = [](const proto::AssetName& n) -> std::optional<KindId> { return n == name("ice") ? 9 : 7; };
  SceneHandle handle(open(&field, both));
  const Scene& scene = *handle.scene();
  const auto rows = scene.rows().placed_rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].kind_word, 10u);
  EXPECT_EQ(rows[1].kind_word, 8u);
  EXPECT_EQ(rows[2].kind_word, 0u) << "a rock index beyond the list has no kind";
  EXPECT_EQ(rows[0].position, (vey_shader_common::GridPos{10, 20, 30}));
  EXPECT_EQ(rows[0].scale, 2.5f);
  EXPECT_EQ(rows[0].rotation[3], 0.8f);
  // Three rows are padded to a table of four. The rock without a kind still takes its row, so
  // later rocks keep their indices, but it is missing from the instance counts.
  EXPECT_EQ(scene.placed_table().size(), 4u * 48u);
  EXPECT_TRUE(scene.rows().placed_index().empty()) << "no change can reach a rock";
  expect_tables(scene);
  EXPECT_EQ(scene.instance_counts(), (std::vector<InstanceCount>{{7, 1}, {9, 1}}));
  EXPECT_EQ(handle.placed_rows, 3u);
  EXPECT_EQ(handle.instances, (std::vector<InstanceCount>{{7, 1}, {9, 1}}));
}

TEST_F(SceneTest, TheMirrorAndEffectsOpenTheirTablesWithTheirLabelsSizesAndUsages) {
  const Scene scene = open();
  struct Expected {
    const char* label;
    std::uint64_t size;
    std::uint32_t usage;
  };
  // Each of the nine parameter blocks of 32 bytes starts at a multiple of the device's alignment,
  // so each is rounded up to it: with 256, (32 + 255) / 256 × 256 = 256, and nine of them take
  // 2,304 bytes.
  const std::uint64_t alignment = device_->limits()[vk::Limit::min_uniform_buffer_offset_alignment];
  const std::array<Expected, 12> expected{{
      {"part bases", 4, kStorage | kCopyDst},
      {"part targets", 4, kStorage | kCopyDst},
      {"part table", 32, kStorage | kCopyDst | kCopySrc},
      {"aim params", 16, kUniform | kCopyDst},
      {"missile table", 160, kStorage | kCopyDst | kCopySrc},
      {"chain table", 192, kStorage | kCopyDst | kCopySrc},
      {"member table", 4, kStorage | kCopyDst | kCopySrc},
      {"volley sums", 32, kStorage | kCopyDst | kCopySrc},
      {"blast list", 32, kStorage | kCopyDst | kCopySrc},
      {"firing table", 48, kStorage | kCopyDst},
      {"round latches", 32, kStorage | kCopyDst | kCopySrc},
      {"mirror params", 9 * ((32 + alignment - 1) / alignment * alignment), kUniform | kCopyDst},
  }};
  const auto tables = scene.part<missiles::Mirror>().tables();
  ASSERT_EQ(tables.size(), expected.size());
  // The tables are matched by position, so their order in tables() is part of what is checked.
  // Moving one there means moving its line in the list above.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(tables[i].get().label(), expected[i].label);
    EXPECT_EQ(tables[i].get().size(), expected[i].size) << expected[i].label;
    EXPECT_EQ(tables[i].get().usage(), expected[i].usage) << expected[i].label;
  }
  EXPECT_EQ(alignment, 256u);
  EXPECT_EQ(scene.part<effects::scene::SceneEffects>().ribbon_rings().get().label(), "ribbon rings");
  EXPECT_EQ(scene.part<effects::scene::SceneEffects>().cleared_slots().get().label(), "cleared ship slots");
  EXPECT_TRUE(scene.part<missiles::Mirror>().instance_counts().empty());
}

TEST_F(SceneTest, EveryRefusalAtOpenFailsItAndReleasesWhatWasMade) {
  // Refuses the first request, then the second, and so on, so that every step of the opening is
  // the failing one once. The first opening that succeeds tells how many requests there are: 2 +
  // 12 + 3 + 5 = 22. A scene that opens with another buffer changes this number, and the loop's
  // bound must stay above it.
  for (std::uint64_t after = 0; after < 24; ++after) {
    refuse_after(after);
    const auto opened = Scene::open(context(), nullptr, kNoKinds, renderer::scene_parts());
    // The real figures return before the result is looked at, so no check below can leave the
    // refusal in force.
    allow();
    if (opened) {
      EXPECT_EQ(after, 22u) << "two tables, twelve mirror tables, three read-back slots, five effect rings";
      break;
    }
    EXPECT_TRUE(std::holds_alternative<OpenSceneError::OutOfBudget>(opened.error().error)) << after;
    EXPECT_EQ(memory_->counted(Subsystem::Mesh), 0u) << after;
  }
}

TEST_F(SceneTest, TheFifthShipGrowsTheShipTableAndDiscardsThatFramesWaitingRows) {
  Scene scene = open();
  PendingRows pending;
  // Four ships need four rows while the table opened with one, so this batch replaces it. The new
  // table is filled from the CPU rows, which already hold both moves, and nothing is left to wait.
  SceneChanges changes{appeared(1), appeared(2), appeared(3), appeared(4), moved(1, 10), moved(2, 10)};
  ASSERT_TRUE(scene.apply(context(), 10, 0.0f, changes, pending, {}, kNoTables));
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(scene.ship_table().size(), 4u * 112u);
  EXPECT_TRUE(pending.ships.empty()) << "the new table holds every row";
  expect_tables(scene);

  // Ship 3 has row 2, as rows are handed out from 0 in order of appearance. The table has room, so
  // the change goes to the waiting rows instead of the buffer.
  changes = {moved(3, 11, 500)};
  ASSERT_TRUE(scene.apply(context(), 11, 0.5f, changes, pending, {}, kNoTables));
  EXPECT_EQ(pending.ships.size(), 1u);
  EXPECT_TRUE(pending.ships.contains(2));
  // The cull kernels are not there yet: the row keeps waiting across frames.
  changes = {moved(1, 12, 900)};
  ASSERT_TRUE(scene.apply(context(), 12, 0.0f, changes, pending, {}, kNoTables));
  EXPECT_EQ(pending.ships.size(), 2u);

  // The fifth row doubles the table from four rows to eight. The rows of ships 3 and 1 waiting
  // from earlier frames go too, since the new table was written with their latest state.
  changes = {appeared(5), moved(5, 13), moved(4, 13)};
  ASSERT_TRUE(scene.apply(context(), 13, 0.0f, changes, pending, {}, kNoTables));
  EXPECT_EQ(scene.ship_table().size(), 8u * 112u);
  EXPECT_TRUE(pending.ships.empty());
  expect_tables(scene);
}

TEST_F(SceneTest, ARefusedGrowthKeepsTheTableAndItsRowsWaitUntilALaterGrowthRefillsIt) {
  Scene scene = open();
  PendingRows pending;
  SceneChanges changes{appeared(1), appeared(2), moved(1, 10)};
  ASSERT_TRUE(scene.apply(context(), 10, 0.0f, changes, pending, {}, kNoTables));
  ASSERT_EQ(scene.ship_table().size(), 2u * 112u);

  // Both tables must grow; the ship table's refusal is the one returned, and every step still ran.
  refuse_after(0);
  // The third ship needs a table of four rows and the second placed object one of two; both
  // requests are refused.
  changes = {appeared(3), moved(3, 11), moved(2, 11), PlacedSet{4, 2, {0.0f, 0.0f, 0.0f, 1.0f}, {1, 2, 3}},
             PlacedSet{5, 2, {0.0f, 0.0f, 0.0f, 1.0f}, {1, 2, 3}}};
  const auto refused = scene.apply(context(), 11, 0.0f, changes, pending, {}, kNoTables);
  allow();
  ASSERT_FALSE(refused);
  // The size asked for is four rows for three ships, 448 bytes.
  EXPECT_EQ(refused.error(), (memory::OutOfBudget{Subsystem::Mesh, {4 * 112}}));
  EXPECT_EQ(scene.ship_table().size(), 2u * 112u);
  EXPECT_EQ(scene.placed_table().size(), 48u);
  EXPECT_EQ(scene.rows().ship_rows().size(), 3u) << "the CPU rows stay complete";
  EXPECT_EQ(scene.rows().placed_rows().size(), 2u);
  // Row 1 (ship 2) lies inside the table of two rows and row 2 (ship 3) beyond it. Both must stay
  // waiting, because no new table was made that could have taken them.
  EXPECT_TRUE(pending.ships.contains(1) && pending.ships.contains(2)) << "rows beyond the table wait too";
  EXPECT_EQ(pending.placed.size(), 2u);

  // Only the placed table grows now: its refusal is returned.
  PendingRows kept = pending;
  // A new scene starts with no ship rows, so one padding row is enough there and the ship table
  // asks for nothing.
  scene = open();
  pending = {};
  changes = {PlacedSet{4, 2, {0.0f, 0.0f, 0.0f, 1.0f}, {1, 2, 3}}, PlacedSet{5, 2, {0.0f, 0.0f, 0.0f, 1.0f}, {1, 2, 3}}};
  refuse_after(0);
  const auto placed = scene.apply(context(), 11, 0.0f, changes, pending, {}, kNoTables);
  allow();
  ASSERT_FALSE(placed);
  EXPECT_EQ(placed.error(), (memory::OutOfBudget{Subsystem::Mesh, {2 * 48}}));
  // A removed object's row stays as an empty slot, so two rows are still needed. The table of one
  // row has to grow in this frame, although the change itself adds nothing.
  changes = {PlacedRemoved{4}};
  ASSERT_TRUE(scene.apply(context(), 12, 0.0f, changes, pending, {}, kNoTables));
  EXPECT_EQ(scene.placed_table().size(), 2u * 48u) << "a later frame's growth writes the whole table";
  EXPECT_TRUE(pending.placed.empty());
  expect_tables(scene);
}

TEST_F(SceneTest, WhenOnlyTheEffectTablesMustGrowTheRibbonRingsRefusalComesBeforeTheClearedSlots) {
  Scene scene = open();
  PendingRows pending;
  SceneChanges changes{appeared(1), appeared(2), appeared(3)};
  ASSERT_TRUE(scene.apply(context(), 10, 0.0f, changes, pending, {}, kNoTables));
  ASSERT_EQ(scene.ship_table().size(), 4u * 112u);
  // The rings take 41 rows for each ship row, padded to a power of two: 3 × 41 = 123 gives 128
  // rows of 32 bytes.
  ASSERT_EQ(scene.part<effects::scene::SceneEffects>().ribbon_rings().size(), 128u * 32u);

  // A fourth row fits the ship table but not the rings (4 × 41 > 128); two gone ships need slots.
  refuse_after(0);
  // The order matters. Ship 4 appears before the other two go, so it needs a fourth row; after
  // them it could take over a freed one, and the rings would still be large enough.
  changes = {appeared(4), gone(1), gone(2)};
  const auto refused = scene.apply(context(), 11, 0.0f, changes, pending, {}, kNoTables);
  allow();
  ASSERT_FALSE(refused);
  // 4 × 41 = 164 is padded to 256 rows. Both tables were refused, and the rings' error is the one
  // handed back.
  EXPECT_EQ(refused.error(), (memory::OutOfBudget{Subsystem::Mesh, {256 * 32}}));
  EXPECT_EQ(scene.part<effects::scene::SceneEffects>().cleared_slots().size(), 4u)
      << "the cleared slots were refused as well";

  // The growths refused in the last frame are asked for again without any new change. The first
  // request, for the rings, is granted; the second, two cleared slots of four bytes each, is
  // refused.
  refuse_after(1);
  changes = {};
  const auto cleared = scene.apply(context(), 12, 0.0f, changes, pending, {}, kNoTables);
  allow();
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error(), (memory::OutOfBudget{Subsystem::Mesh, {2 * 4}})) << "the rings grew this time";
  EXPECT_EQ(scene.part<effects::scene::SceneEffects>().ribbon_rings().size(), 256u * 32u);
}

TEST_F(SceneTest, RibbonRingsGrowWithTheirContentsAndClearedSlotsToTheirCount) {
  Scene scene = open();
  PendingRows pending;
  // Eight words fill one 32-byte ring row with values that a newly made buffer would not hold.
  const std::array<std::uint32_t, 8> marks{1, 2, 3, 4, 5, 6, 7, 8};
  device_->queue().write_buffer(scene.part<effects::scene::SceneEffects>().ribbon_rings().get(), 0, bytes_of(marks));
  SceneChanges changes{appeared(1), appeared(2), appeared(3), appeared(4), appeared(5), gone(2), gone(4)};
  ASSERT_TRUE(scene.apply(context(), 10, 0.0f, changes, pending, {}, kNoTables));
  EXPECT_EQ(scene.part<effects::scene::SceneEffects>().ribbon_rings().size(), 256u * 32u)
      << "41 rows for each of 5 ship rows, padded";
  // Unlike gpu_tables::grow, which leaves the new buffer zeroed, growing the rings carries over
  // what they held.
  EXPECT_EQ(read_words(scene.part<effects::scene::SceneEffects>().ribbon_rings().get(), 8),
            std::vector<std::uint32_t>(marks.begin(), marks.end()));
  EXPECT_EQ(scene.part<effects::scene::SceneEffects>().cleared_set().size(), 2u);
  EXPECT_EQ(scene.part<effects::scene::SceneEffects>().cleared_slots().size(), 2u * 4u);
  // Ship 6 takes over a row freed by ship 2 or ship 4 and frees it again at once; ship 1 frees row
  // 0. The set is not emptied between batches and holds each row once, in rising order, so it ends
  // as 0, 1 and 3.
  changes = {appeared(6), gone(6), gone(1)};
  ASSERT_TRUE(scene.apply(context(), 11, 0.0f, changes, pending, {}, kNoTables));
  EXPECT_EQ(std::vector<std::uint32_t>(scene.part<effects::scene::SceneEffects>().cleared_set().begin(),
                                       scene.part<effects::scene::SceneEffects>().cleared_set().end()),
            (std::vector<std::uint32_t>{0, 1, 3}));
  // The slots are sized to the exact count: three entries take 12 bytes, with no padding to four.
  EXPECT_EQ(scene.part<effects::scene::SceneEffects>().cleared_slots().size(), 3u * 4u);
}

TEST_F(SceneTest, RandomChangeStreamsReadBackEqualToTheCpuRows) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    // A fixed seed gives the same numbers at each run, so a failing stream can be repeated.
    std::mt19937 random(seed);
    const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    Scene scene = open();
    PendingRows pending;
    std::uint32_t tick = 100;
    for (int frame = 0; frame < 40; ++frame) {
      SceneChanges changes;
      for (std::uint32_t i = pick(30); i > 0; --i) {
        // Forty ids over many frames make repeats likely: ships that appear twice, move before
        // they appear or go when they are not there. The rows must stay consistent through all of
        // these.
        const std::uint64_t id = 1 + pick(40);
        switch (pick(8)) {
          case 0: changes.push_back(appeared(id, static_cast<std::uint16_t>(pick(3)), 1 + pick(4))); break;
          case 1:
          // Two of the eight cases are moves, the commonest change. The cast comes before the
          // subtraction so that the range is −4096 to 4095; in unsigned numbers, values below 4096
          // would wrap around.
          case 2: changes.push_back(moved(id, tick, static_cast<int>(pick(8192)) - 4096)); break;
          case 3: changes.push_back(gone(id)); break;
          // Gives a class a model while its ships may already be in the scene, so rows that exist
          // have to change their kind as well.
          case 4: changes.push_back(ClassModel{pick(4), ClassId{static_cast<std::uint16_t>(pick(3))}}); break;
          case 5: changes.push_back(PlacedSet{pick(20), pick(4), {0.0f, 0.0f, 0.0f, 1.0f}, {int(pick(99)), 0, 0}}); break;
          case 6: changes.push_back(PlacedRemoved{pick(20)}); break;
          default: changes.push_back(ClassWeapons{std::nullopt, 1.5f, std::nullopt, ClassId{1}}); break;
        }
      }
      ASSERT_TRUE(scene.apply(context(), tick, 0.5f, changes, pending, {}, kNoTables));
      // Checked in each frame, also in those where the table on the device is allowed to lag.
      for (const std::string& broken : testing::broken_invariants(scene.rows())) ADD_FAILURE() << broken;
      // The cull kernels take the rows in some frames only.
      if (pick(3) != 0) {
        // About two frames in three take the rows. In the others they pile up, so a later write
        // must bring the table level with several frames of changes at once.
        write_pending(scene, pending);
        expect_tables(scene);
        // A mismatch ends only the helper, so the test stops here itself; otherwise one wrong row
        // would be reported again in the frames after it.
        if (HasFailure()) return;
      }
      // Ticks only rise, by one to three a frame, so the stream has gaps but never goes back.
      tick += 1 + pick(3);
    }
  }
}

// Overlay targets resolve against the scene's rows: a moving ship by its row, a ship that only
// appeared or went by nothing, placed objects only below the placed count.
TEST_F(SceneTest, OverlayTargetsAreTheMovingShipsRowsAndThePlacedRows) {
  vey_asset::field::FieldLayout field{};
  field.rock_kinds = {name("basalt")};
  const vey_shader_common::vec4 turned(0.0f, 0.0f, 0.6f, 0.8f);
  field.rocks = {{0, {{10, 20, 30}, turned}, 2.5f}, {0, {{0, 0, 0}, turned}, 1.0f}};
  Scene scene = open(&field, [](const proto::AssetName&) -> std::optional<KindId> { return 7; });
  PendingRows pending;
  // One ship for each state: 1 moves, 2 has only appeared, and 3 moved and then went.
  SceneChanges changes{appeared(1), appeared(2), appeared(3), moved(1, 10), moved(3, 10), gone(3)};
  ASSERT_TRUE(scene.apply(context(), 10, 0.0f, changes, pending, {}, kNoTables));
  const overlay::items::SceneTargets targets = overlay::items::targets_of(scene);
  EXPECT_EQ(targets.ship_row(ship(1)), scene.rows().ship(ship(1))->index);
  EXPECT_EQ(targets.ship_row(ship(2)), std::nullopt) << "appeared, not yet moving";
  EXPECT_EQ(targets.ship_row(ship(3)), std::nullopt) << "gone";
  EXPECT_EQ(targets.placed_rows, 2u);
  // Placed rows are numbered after the ship rows. With 4 as the first placed row, object 1 becomes
  // 4 + 1 = 5; object 2 gets no anchor because only rows 0 and 1 exist.
  EXPECT_EQ(overlay::items::target_anchor(targets, 4, overlay::target::Placed{1})->words[1], 5u);
  EXPECT_FALSE(overlay::items::target_anchor(targets, 4, overlay::target::Placed{2}));
}

// The kept tables hold what the class tables give: without class marks one zero class row and a
// row count of 0 beside the 19 built-in points; with marks, their rows and outlines after them.
TEST_F(SceneTest, KeptOverlaysHoldTheClassTablesAndOneZeroRowWithoutMarks) {
  Scene scene = open();
  ASSERT_TRUE(scene.part<overlay::SceneOverlays>().set_overlays(context(), overlay::Overlays{}));
  // Refers to the tables kept now, so it is read only before the next set_overlays, which may
  // replace them. The later checks ask kept_overlays() again.
  const overlay::KeptOverlays& none = *scene.part<overlay::SceneOverlays>().kept_overlays();
  EXPECT_EQ(none.class_rows(), 0u);
  // The 16 zero bytes are a padding row that keeps the buffer from being empty; the count of 0
  // says that no class has a row.
  EXPECT_EQ(table_bytes(none.classes().get()), std::vector<std::byte>(16));
  const auto built_in = std::as_bytes(std::span(overlay::items::kBuiltInShapes));
  EXPECT_EQ(table_bytes(none.shapes().get()), std::vector<std::byte>(built_in.begin(), built_in.end()));

  overlay::Overlays marked;
  marked.class_marks = {{std::vector<std::array<float, 2>>{{0.5f, 1.5f}}, 8.0f, 1, 2}};
  ASSERT_TRUE(scene.part<overlay::SceneOverlays>().set_overlays(context(), marked));
  const overlay::items::ClassTables tables = overlay::items::class_tables(marked.class_marks);
  const auto rows = std::as_bytes(std::span(tables.rows));
  const auto points = std::as_bytes(std::span(tables.points));
  // One mark gives two rows, because the rows run from 0 up to the mark's class 1 and not just
  // over the marked classes.
  EXPECT_EQ(scene.part<overlay::SceneOverlays>().kept_overlays()->class_rows(), 2u);
  EXPECT_EQ(table_bytes(scene.part<overlay::SceneOverlays>().kept_overlays()->classes().get()),
            std::vector<std::byte>(rows.begin(), rows.end()));
  EXPECT_EQ(table_bytes(scene.part<overlay::SceneOverlays>().kept_overlays()->shapes().get()),
            std::vector<std::byte>(points.begin(), points.end()));
}

// The class tables are rebuilt only when the class marks differ bit for bit: another entry or
// colour keeps them, a size changes them, a refused rebuild keeps the old tables and description,
// and a NaN outline point equals itself, so handing the same NaN out again keeps them too.
TEST_F(SceneTest, OverlaysKeepTheirClassTablesUntilTheClassMarksChange) {
  Scene scene = open();
  overlay::Overlays first;
  first.class_marks = {{std::vector<std::array<float, 2>>{{0.0f, 1.0f}, {2.0f, 3.0f}}, 6.0f, 3, 1},
                       {std::nullopt, 4.0f, 1, 0}};
  ASSERT_TRUE(scene.part<overlay::SceneOverlays>().set_overlays(context(), first));
  ASSERT_TRUE(scene.part<overlay::SceneOverlays>().kept_overlays());
  // The highest marked class is 3, so there are rows 0 to 3. The points are the 19 built-in ones
  // and the first mark's two, 21 × 8 bytes; the second mark has no outline and adds none.
  EXPECT_EQ(scene.part<overlay::SceneOverlays>().kept_overlays()->class_rows(), 4u);
  EXPECT_EQ(scene.part<overlay::SceneOverlays>().kept_overlays()->shapes().size(), 21u * 8);
  const std::uint64_t counted = memory_->counted(Subsystem::Mesh);

  overlay::Overlays same = first;
  same.entries = {{overlay::target::Fixed{}, overlay::entry::Halo{{0xFF0000FFu, 2.0f}}}};
  same.own.colour = 0x11223344u;
  // Refusal is the probe here: with each request to the memory line failing, a call that succeeds
  // cannot have made a table. It stays in force until after the call with the bigger mark, which
  // does need new tables.
  refuse_after(0);
  ASSERT_TRUE(scene.part<overlay::SceneOverlays>().set_overlays(context(), same))
      << "nothing to make: the memory line is not asked";
  EXPECT_EQ(scene.part<overlay::SceneOverlays>().overlays(), same);

  overlay::Overlays bigger = same;
  bigger.class_marks[1].size = 5.0f;
  const auto refused = scene.part<overlay::SceneOverlays>().set_overlays(context(), bigger);
  allow();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().subsystem, Subsystem::Mesh);
  // A refusal leaves everything as it was: the description is the one from before, and the bytes
  // counted show the old tables kept and no new one held.
  EXPECT_EQ(scene.part<overlay::SceneOverlays>().overlays(), same);
  EXPECT_EQ(memory_->counted(Subsystem::Mesh), counted);
  ASSERT_TRUE(scene.part<overlay::SceneOverlays>().set_overlays(context(), bigger));
  EXPECT_EQ(scene.part<overlay::SceneOverlays>().overlays(), bigger);

  overlay::Overlays nan = bigger;
  (*nan.class_marks[0].outline)[1][0] = std::numeric_limits<float>::quiet_NaN();
  // The memory line still grants requests here, so the tables with the NaN are made; they are what
  // the refused calls below are compared with.
  ASSERT_TRUE(scene.part<overlay::SceneOverlays>().set_overlays(context(), nan)) << "a changed point rebuilds";
  refuse_after(0);
  EXPECT_TRUE(scene.part<overlay::SceneOverlays>().set_overlays(context(), nan))
      << "the same NaN point is the same mark";
  overlay::Overlays negative_zero = nan;
  (*negative_zero.class_marks[0].outline)[0][0] = -0.0f;
  // As numbers −0 and 0 are equal, so a plain float comparison would see no change. The failure
  // shows that a rebuild was tried.
  EXPECT_FALSE(scene.part<overlay::SceneOverlays>().set_overlays(context(), negative_zero))
      << "−0 is not the same bits as 0";
  allow();
}

// No mounted kinds: the cap kinds are the objects' own.
struct NoMounts final : view::MountGroups {
  std::vector<view::KindId> groups_of(view::KindId) const override { return {}; }
};

// The clip frame finds a near ship through the scene's map of ship ids and a near rock among the
// placed rows after the ships, each with its row's kind; what has no row or no model stays absent.
TEST_F(SceneTest, TheClipFrameResolvesNearShipsByIdAndRocksAfterTheShipRows) {
  vey_asset::field::FieldLayout field{};
  field.rock_kinds = {name("basalt")};
  const vey_shader_common::vec4 turned(0.0f, 0.0f, 0.6f, 0.8f);
  field.rocks = {{0, {{10, 20, 30}, turned}, 2.5f}, {5, {{0, 0, 0}, turned}, 1.0f}};
  const auto basalt = [](const proto::AssetName&) -> std::optional<KindId> { return 7; };
  SceneHandle handle(open(&field, basalt));
  // Ship 3 is there to take a row ahead of the others without moving, so that neither ship 4 nor
  // ship 5 sits in row 0. Only class 1 has a model, kind 6, which leaves ship 4 without one.
  SceneChanges changes{ClassModel{6, ClassId{1}}, appeared(3, 1), appeared(4, 0), appeared(5, 1),
                       moved(4, 10),              moved(5, 10)};
  ASSERT_TRUE(apply(handle, context(), 10, 0.0f, changes, {}, kNoTables));
  const SceneClip clip(handle);
  ASSERT_EQ(clip.ship_rows(), 3u);
  // The row is looked up, not written as a number, so the cases don't depend on how rows are given
  // out. at() needs a ship that is in the scene.
  const auto row_of = [&](std::uint64_t id) { return handle.scene()->rows().ship_index().at(ship(id)); };

  struct Case {
    const char* what;
    view::NearObject object;
    std::optional<view::Resolved> resolved;
  };
  // In a near object the second value is the index of a rock and the third the id of a ship; each
  // kind reads its own. The first rock resolves to row 3 because the three ship rows come before
  // it: 3 + 0.
  const Case cases[] = {
      {"a moving ship of a class with a model", {view::NearKind::Ship, 0, 5, 4.0f}, view::Resolved{row_of(5), 6, 4.0f}},
      {"a ship of a class without a model", {view::NearKind::Ship, 0, 4, 4.0f}, std::nullopt},
      {"a ship not in the scene", {view::NearKind::Ship, 0, 9, 4.0f}, std::nullopt},
      {"ship id 0", {view::NearKind::Ship, 0, 0, 4.0f}, std::nullopt},
      {"a rock of an installed kind", {view::NearKind::Rock, 0, 0, -1.0f}, view::Resolved{3, 7, -1.0f}},
      {"a rock whose kind index is past the field's", {view::NearKind::Rock, 1, 0, 2.0f}, std::nullopt},
      {"a rock past the placed rows", {view::NearKind::Rock, 2, 0, 2.0f}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(view::resolve(c.object, clip), c.resolved) << c.what;

  // Both near: their rows and packed fractions in the frame, their kinds capped.
  const std::array<float, 6> block{0.5f, 1.5f, 0.75f, 3.0f, 2.0f, 0.125f};
  const view::NearObjects near{view::NearObject{view::NearKind::Ship, 0, 5, 4.0f},
                               view::NearObject{view::NearKind::Rock, 0, 0, 6.0f}};
  const auto frame = view::ClipFrame::of(block, 1, 4.0f, near, clip, NoMounts{});
  EXPECT_EQ(frame.near_a.first, row_of(5));
  EXPECT_EQ(frame.near_b.first, 3u);
  // The kinds are just the two objects' own, the ship's 6 and the rock's 7, as NoMounts adds no
  // others.
  EXPECT_EQ(frame.kinds, (std::vector<view::KindId>{6, 7}));

  const SceneHandle none;
  EXPECT_EQ(view::resolve(cases[0].object, SceneClip(none)), std::nullopt) << "a handle without a scene";
}

TEST_F(SceneTest, TheHandleGivesTheFrameTheScenesFigures) {
  SceneHandle handle(open());
  SceneChanges changes{ClassModel{6, ClassId{1}},
                       appeared(1, 1, 42),
                       appeared(2, 1),
                       moved(1, 10),
                       ClassWeapons{std::nullopt, 2.5f, std::nullopt, ClassId{3}},
                       ClassWeapons{std::nullopt, 7.0f, std::nullopt, ClassId{16}},
                       ClassWeapons{std::nullopt, 2.5f, std::nullopt, ClassId{4}},
                       ClassWeapons{std::nullopt, std::nullopt, std::nullopt, ClassId{4}}};
  // Room well beyond the eight changes, so that the capacity check after the batch can tell a
  // cleared list from a replaced one.
  changes.reserve(64);
  ASSERT_TRUE(apply(handle, context(), 10, 0.0f, changes, {}, kNoTables));
  EXPECT_TRUE(changes.empty());
  EXPECT_GE(changes.capacity(), 64u) << "draining keeps the list's room";
  EXPECT_EQ(handle.ship_rows, 2u);
  // Both ships are of class 1, but only the one that has moved counts as an instance.
  EXPECT_EQ(handle.instances, (std::vector<InstanceCount>{{6, 1}}));
  std::array<float, 16> values{};
  // Values are kept for classes 0 to 15, so class 16 has no place and must not write past the end.
  // Class 3 keeps its 2.5.
  values[3] = 2.5f;  // class 16 ignored, class 4 set to 0 by a change without a value
  EXPECT_EQ(handle.class_values, values);
  EXPECT_EQ(handle.pending.ships.size(), 0u) << "the first growth wrote the rows";
  ASSERT_TRUE(handle.ship_row(ship(1)));
  // Kind 6 stored plus one.
  EXPECT_EQ(handle.ship_row(ship(1))->kind_word, 7u);
  EXPECT_FALSE(handle.ship_row(ship(2))) << "no row until the ship moves";
  // Player 42 is the first player to own a ship in this scene and gets number 1.
  EXPECT_EQ(handle.scene()->owner_number(*proto::PlayerId::make(42)), 1u);
  EXPECT_FALSE(SceneHandle{}.ship_row(ship(1)));
}

// A part that writes what the scene hands it into a log the parts of one scene share: the ship
// rows it sees, the rows a batch changed and cleared; its instances are one of `kind`.
class LoggingScenePart : public ScenePart {
 public:
  // Keeps a plain pointer to the log and writes to it even on destruction, so the log must outlive
  // the part; the tests declare it before the scene for that reason.
  LoggingScenePart(std::string name, KindId kind, std::vector<std::string>& log)
      : name_(std::move(name)), kind_(kind), log_(&log) {}
  // A part that was moved from would log its release a second time when destroyed. Deleting the
  // move rules out copies too.
  LoggingScenePart(LoggingScenePart&&) = delete;
  ~LoggingScenePart() override { log_->push_back(name_ + " released"); }

  // Opens as `name`, or refuses the opening when `refused`.
  static OpenPart opener(std::string name, KindId kind, std::vector<std::string>& log, bool refused = false) {
    // The name, kind and refusal are captured by value because the opener is called after this
    // function has returned. Only the log is held by reference. Nothing is made on a refusal, so a
    // refused part never logs a release.
    return [=, &log](const pass::ContextView&) -> std::expected<std::unique_ptr<ScenePart>, memory::OutOfBudget> {
      log.push_back(name + (refused ? " refused" : " opened"));
      if (refused) return std::unexpected(memory::OutOfBudget{memory::Subsystem::Mesh, quality::Bytes{1}});
      return std::make_unique<LoggingScenePart>(name, kind, log);
    };
  }

  void begin_changes(std::span<const assets::Installed> installed, const assets::KindTables&) override {
    log_->push_back(name_ + " begins with " + std::to_string(installed.size()) + " kinds");
  }
  // Logs the row count as it stands when the change is handed over, which shows whether the rows
  // have taken that change yet.
  void take_change(const pass::ContextView&, const SceneChange&, std::uint32_t tick, float,
                   const SceneRows& rows) override {
    log_->push_back(name_ + " takes at " + std::to_string(tick) + " over " +
                    std::to_string(rows.ship_rows().size()) + " ship rows");
  }
  std::expected<void, memory::OutOfBudget> settle(const pass::ContextView&, std::uint32_t, const SceneRows& rows,
                                                  const SceneRows::Changed& changed) override {
    log_->push_back(name_ + " settles " + std::to_string(rows.ship_rows().size()) + " ship rows, " +
                    std::to_string(changed.ships.size()) + " changed, " + std::to_string(changed.cleared.size()) +
                    " cleared");
    return {};
  }
  void add_instances(std::vector<InstanceCount>& counts) const override { counts.push_back({kind_, 1}); }
  // Adds instead of setting, so that the total shows how often the parts were refreshed: 7 + 9 =
  // 16 for each round.
  void refresh(SceneHandle& handle) const override { handle.firing_rows += kind_; }

 private:
  std::string name_;
  KindId kind_;
  std::vector<std::string>* log_;
};

TEST_F(SceneTest, PartsTakeEachChangeInTheirOrderBeforeTheRowsAndSettleAfterTheBatch) {
  std::vector<std::string> log;
  const std::array parts{LoggingScenePart::opener("a", 7, log), LoggingScenePart::opener("b", 9, log)};
  auto opened = Scene::open(context(), nullptr, kNoKinds, parts);
  ASSERT_TRUE(opened);
  SceneHandle handle(std::move(*opened));
  EXPECT_EQ(handle.firing_rows, 16u) << "each part refreshed the new handle";
  EXPECT_EQ(handle.scene()->find_part<missiles::Mirror>(), nullptr) << "a scene holds only the parts it opened";

  SceneChanges changes{ClassModel{6, ClassId{1}}, appeared(1, 1), appeared(2, 1), gone(1), moved(2, 10)};
  ASSERT_TRUE(apply(handle, context(), 10, 0.0f, changes, {}, kNoTables));
  // The row counts trace the order. The first ship's appearance is seen over 0 rows and the
  // second's over 1, so the parts hear of a change before the rows take it. The departure leaves
  // the count at 2, since the row is only emptied. Settling comes once, after the last change,
  // with row 0 both changed and cleared.
  EXPECT_THAT(log, ::testing::ElementsAre("a opened", "b opened", "a begins with 0 kinds", "b begins with 0 kinds",
                                        "a takes at 10 over 0 ship rows", "b takes at 10 over 0 ship rows",
                                        "a takes at 10 over 0 ship rows", "b takes at 10 over 0 ship rows",
                                        "a takes at 10 over 1 ship rows", "b takes at 10 over 1 ship rows",
                                        "a takes at 10 over 2 ship rows", "b takes at 10 over 2 ship rows",
                                        "a takes at 10 over 2 ship rows", "b takes at 10 over 2 ship rows",
                                        "a settles 2 ship rows, 2 changed, 1 cleared",
                                        "b settles 2 ship rows, 2 changed, 1 cleared"));
  // The handle is not zeroed between refreshes: 16 from its making and 16 from the batch.
  EXPECT_EQ(handle.firing_rows, 32u) << "and again after the batch";
  EXPECT_EQ(handle.scene()->instance_counts(), (std::vector<InstanceCount>{{6, 1}, {7, 1}, {9, 1}}))
      << "the scene's own, then each part's in order";
}

TEST_F(SceneTest, APartRefusedAtOpenFailsItAndReleasesThePartsMadeBefore) {
  std::vector<std::string> log;
  const std::array parts{LoggingScenePart::opener("a", 7, log), LoggingScenePart::opener("b", 9, log, true),
                         LoggingScenePart::opener("c", 11, log)};
  const auto opened = Scene::open(context(), nullptr, kNoKinds, parts);
  ASSERT_FALSE(opened);
  EXPECT_TRUE(std::holds_alternative<OpenSceneError::OutOfBudget>(opened.error().error));
  // Part c is never asked once b refuses, and a is destroyed before open() returns, as `opened` is
  // still alive when the log is read.
  EXPECT_THAT(log, ::testing::ElementsAre("a opened", "b refused", "a released"));
  EXPECT_EQ(memory_->counted(Subsystem::Mesh), 0u) << "nor the scene's own tables";
}

}  // namespace
}  // namespace vey_render::scene
