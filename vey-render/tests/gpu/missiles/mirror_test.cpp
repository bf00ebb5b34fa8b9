// The missile mirror's tables on the device: how a GPU-kept table grows (power of two, old rows
// copied, new rows zero), how a CPU-kept table follows its rows, what a refusal of the memory line
// leaves, the mirror's growth to its ledger, and the volley list chosen from the read-backs.
#include "vey-render/src/missiles/mirror.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>

#include "vey-render/src/gpu_tables/grow_table.hpp"
#include "vey-render/src/gpu_tables/sync_table.hpp"
#include "vey-render/src/scene/records/descriptors.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/tests/support/storage_copy.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"

namespace vey_render::missiles {
namespace {

namespace vk = vey_render::vk;
namespace proto = vey_protocol;
namespace sc = vey_shader_common;
using gpu_tables::Table;
using gpu_tables::TableDescriptor;
using memory::OutOfBudget;
using memory::Subsystem;

constexpr std::uint64_t kMib = 1ull << 20;
// Figures under which the growths in these tests are expected to come back as OutOfBudget.
constexpr vk::MemoryFigures kNothingFits{256 * kMib, 0};
// A row is one 32-bit word, so the sizes checked below are four times the rows held: 1 row is 4
// bytes, and 3 rows round up to 4, or 16 bytes.
constexpr TableDescriptor kWords{"test words", 4, vk::BufferUsage::kStorage | vk::BufferUsage::kCopyDst};

class MirrorTest : public vk::test::GpuMemoryTest {
 protected:
  // Puts the real figures back even when a fatal assertion ended the test between refuse() and
  // allow(). It does so before the base teardown, while device_ can still be used, and skips it
  // when there is no device.
  void TearDown() override {
    if (device_) vk::testing::real_memory_figures(*device_);
    GpuTest::TearDown();
  }
  // Holds for the whole device until allow(), so a test keeps only the calls it wants refused
  // between the two.
  void refuse() { vk::testing::fake_memory_figures(*device_, kNothingFits, 0); }
  void allow() { vk::testing::real_memory_figures(*device_); }

  // Dereferences the result without a check, so call it only while memory is allowed.
  Table table(const TableDescriptor& descriptor, std::uint64_t rows) {
    return *gpu_tables::shared_buffer(context(), descriptor, rows);
  }
  // Reads the table to its full size, filler and zeroed rows included, so a test can also check
  // what lies past the rows in use.
  std::vector<std::uint32_t> words(const Table& table) {
    const auto bytes = read(vk::test::storage_copy(*device_, table.get()), 0, table.size());
    std::vector<std::uint32_t> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
  }
};

TEST_F(MirrorTest, AGrownTableHoldsAPowerOfTwoRowsKeepsItsOldRowsAndZeroesTheNewOnes) {
  Table missiles = table(scene::kMissileTable, 1);
  for (const std::uint64_t rows : {0u, 1u}) {
    // The result is compared with false because its own truth only says that nothing was refused;
    // false inside it means the table was large enough already. A refusal would not compare equal.
    EXPECT_EQ(gpu_tables::grow_table(context(), missiles, scene::kMissileTable, rows), false) << rows;
    EXPECT_EQ(missiles.size(), 160u) << rows << " rows want one";
  }
  // 40 words are one row of 160 bytes. Each word is different and none is zero, so a shifted copy
  // or a cleared old row would show.
  std::array<std::uint32_t, 40> first{};
  for (std::uint32_t i = 0; i < first.size(); ++i) first[i] = 0xA000 + i;
  device_->queue().write_buffer(missiles.get(), 0, vk::test::bytes_of(first));

  ASSERT_EQ(gpu_tables::grow_table(context(), missiles, scene::kMissileTable, 5), true);
  EXPECT_EQ(missiles.size(), 1280u) << "5 rows of 160 bytes want 8";
  const auto grown = words(missiles);
  // Of the 320 words, the first 40 must be the old row and the other 280 zero.
  for (std::size_t i = 0; i < grown.size(); ++i) {
    EXPECT_EQ(grown[i], i < first.size() ? first[i] : 0u) << "word " << i;
  }
  // 5 rows are what the table grew for and 8 are all it holds, so neither count may grow it again.
  for (const std::uint64_t rows : {5u, 8u}) {
    EXPECT_EQ(gpu_tables::grow_table(context(), missiles, scene::kMissileTable, rows), false) << rows;
  }
  EXPECT_EQ(missiles.size(), 1280u);
}

TEST_F(MirrorTest, ASyncedTableIsRebuiltWholeWhenItGrowsElseOnlyItsChangedRowsAreWritten) {
  // The local variable hides the fixture's method of the same name from its own initializer on,
  // hence this->.
  Table table = this->table(kWords, 1);
  std::vector<std::uint32_t> rows{11, 12, 13};
  // Index 1 is in the changed set but the rebuilt table holds it already; 7 lies beyond the rows.
  ASSERT_TRUE(gpu_tables::sync_table(context(), kWords, table, std::span<const std::uint32_t>(rows), 0xFFu,
                                     std::set<std::uint32_t>{1, 7}));
  EXPECT_EQ(table.size(), 16u);
  EXPECT_EQ(words(table), (std::vector<std::uint32_t>{11, 12, 13, 0xFF})) << "three rows and one filler";

  // Large enough: only the changed rows below the row count go out.
  rows = {21, 22, 23};
  ASSERT_TRUE(gpu_tables::sync_table(context(), kWords, table, std::span<const std::uint32_t>(rows), 0xFFu,
                                     std::set<std::uint32_t>{2, 3, 9}));
  EXPECT_EQ(table.size(), 16u);
  // 21 and 22 stay unwritten because indices 0 and 1 are not in the changed set, and 2 brings in
  // 23. Index 3 fits the table's four rows but not the three given, so the filler stays; 9 is
  // beyond both.
  EXPECT_EQ(words(table), (std::vector<std::uint32_t>{11, 12, 23, 0xFF}));
}

TEST_F(MirrorTest, ARefusalIsOutOfBudgetForTheMeshWithTheWantedBytesAndTheTableStays) {
  Table missiles = table(scene::kMissileTable, 1);
  Table words_table = table(kWords, 1);
  const std::vector<std::uint32_t> rows{1, 2, 3};
  refuse();
  const auto grown = gpu_tables::grow_table(context(), missiles, scene::kMissileTable, 5);
  const auto synced =
      gpu_tables::sync_table(context(), kWords, words_table, std::span<const std::uint32_t>(rows), 0u, {});
  // Lifted before the checks, so that a failing assertion does not leave the refusal in place for
  // the rest of the test.
  allow();
  ASSERT_FALSE(grown);
  // The error carries the size of the whole new table, 8 rows of 160 bytes, not just the bytes
  // added to the old one.
  EXPECT_EQ(grown.error(), (OutOfBudget{Subsystem::Mesh, {1280}}));
  EXPECT_EQ(missiles.size(), 160u);
  ASSERT_FALSE(synced);
  // Three words round up to four rows, so 16 bytes were wanted.
  EXPECT_EQ(synced.error(), (OutOfBudget{Subsystem::Mesh, {16}}));
  EXPECT_EQ(words_table.size(), 4u);
}

// A scene with a launcher (ship 1) and a target (ship 7), both moving.
struct Field {
  scene::SceneRows rows;
  scene::SceneRows::Changed changed;
  std::vector<std::optional<KindId>> models;

  Field() {
    for (const std::uint64_t id : {1u, 7u}) {
      sc::MotionSegment s{};
      s.orientation.largest = 3;
      s.position = sc::GridPos{static_cast<int>(id) * 1000, 0, 0};
      take(scene::ShipAppeared{proto::ShipAppears{*proto::ShipId::make(id), proto::ClassId{0}, proto::Team::Alpha,
                                                  proto::owner::Station{}, *proto::NonZeroU16::make(1)}});
      take(scene::ShipMoved{*proto::ShipId::make(id), 10, scene::ShipMotion{10, s}});
    }
  }
  void take(const scene::SceneChange& change) { rows.apply(10, 0.0f, change, changed); }
  // The mirror gets the change first, with rows that do not hold it yet; only then do the rows
  // take it. Swapping the two would show the mirror a scene already past the change.
  void apply(Mirror& mirror, const scene::SceneChange& change) {
    mirror.apply(change, 10, 0.0f, rows, InstalledKinds{{}, nullptr, models});
    take(change);
  }
};

// The chain's missiles have the consecutive ids from first on: chain_of(100, 5) covers 100 to 104.
// Ships 1 and 7 are the ones Field creates.
scene::SceneChange chain_of(std::uint64_t first, std::uint32_t count) {
  const proto::Launch launch{*proto::ShipId::make(1), *proto::MissileIdBlock::make(first, count),
                             *proto::ShipId::make(7), 10, 2, 0, *proto::Direction::of(0.0f, 0.0f, 1.0f), false};
  return scene::ChainLaunched{scene::SceneChain{.kind = scene::SceneChain::Kind::Launched,
                                                .freeze = std::nullopt,
                                                .chain = proto::LaunchChain{launch, std::nullopt},
                                                .tick = 10,
                                                .class_id = proto::ClassId{0},
                                                .team = proto::Team::Bravo,
                                                .target = *proto::ShipId::make(7)}};
}

// One missile of a launched chain in flight; chain is the first id of its block, as in flying(102,
// 100). The id is also the x position, which tells the states apart.
scene::SceneChange flying(std::uint64_t id, std::uint64_t chain) {
  sc::MissileState state{};
  state.position = sc::GridPos{static_cast<int>(id), 2, 3};
  state.launch_tick = 10;
  state.expiry_tick = 610;
  return scene::VolleyFlying{scene::Flying{.freeze = std::nullopt,
                                           .launcher = std::nullopt,
                                           .state = state,
                                           .missile = *proto::MissileId::make(id),
                                           .chain = *proto::MissileId::make(chain),
                                           .target = *proto::ShipId::make(7),
                                           .at = 10,
                                           .class_id = proto::ClassId{0},
                                           .team = proto::Team::Alpha,
                                           .launch_tick = 10}};
}

TEST_F(MirrorTest, TheMirrorGrowsItsTablesToWhatItsLedgerHandedOut) {
  auto mirror = *Mirror::open(context());
  Field field;
  field.apply(mirror, chain_of(100, 5));
  for (std::uint64_t id = 100; id < 105; ++id) field.apply(mirror, flying(id, 100));
  ASSERT_TRUE(mirror.grow(context()));
  EXPECT_EQ(mirror.missile_rows(), 5u);
  // Five missiles round up to 8 rows, and so do the 4-byte member rows; the single chain needs one
  // row of 192 bytes.
  EXPECT_EQ(mirror.missile_table().size(), 8u * 160u);
  EXPECT_EQ(mirror.chain_table().size(), 192u);
  EXPECT_EQ(mirror.member_table().size(), 8u * 4u);
  EXPECT_EQ(mirror.volley_sums().size(), 32u);
  EXPECT_FALSE(mirror.ledger().borrowed()) << "growth gave the ledger back";

  // Each later table keeps its size once one is refused.
  field.apply(mirror, chain_of(200, 4));
  for (std::uint64_t id = 200; id < 204; ++id) field.apply(mirror, flying(id, 200));
  refuse();
  const auto refused = mirror.grow(context());
  allow();
  ASSERT_FALSE(refused);
  // Nine missiles no longer fit 8 rows, so 16 are wanted. The missile table's bytes are the ones
  // reported, although the second chain needs a larger chain table too.
  EXPECT_EQ(refused.error(), (OutOfBudget{Subsystem::Mesh, {16 * 160}}));
  EXPECT_EQ(mirror.missile_table().size(), 8u * 160u);
  EXPECT_EQ(mirror.chain_table().size(), 192u);
  // No change is applied again before this retry: a refused growth must leave the ledger with all
  // it handed out, so that a later call can finish the work.
  ASSERT_TRUE(mirror.grow(context()));
  EXPECT_EQ(mirror.missile_table().size(), 16u * 160u);
  EXPECT_EQ(mirror.chain_table().size(), 2u * 192u);
}

sc::VolleySum sum(std::uint32_t count, float dx) {
  sc::VolleySum s{};
  s.mean_offset = {dx, 0.0f, 0.0f};
  s.count = count;
  s.mean_velocity = {0.0f, 0.0f, 5.0f};
  return s;
}

class VolleyReadbacks : public MirrorTest {
 protected:
  // One frame's read-back: the sums go to a source buffer that the ring copies from.
  void read_back(Mirror& mirror, std::uint64_t tick, float fraction, std::vector<sc::VolleySum> sums,
                 std::shared_ptr<const readback::VolleyChains> chains) {
    // Sized by the sums passed in, which may be fewer than the chains; the second and third
    // read-backs of the test below carry just one.
    const std::uint64_t size = sums.size() * sizeof(sc::VolleySum);
    auto source = device_->create_buffer({"sums", size, vk::BufferUsage::kCopySrc | vk::BufferUsage::kCopyDst});
    device_->queue().write_buffer(source, 0, std::as_bytes(std::span(sums)));
    auto encoder = device_->create_command_encoder("frame");
    // The ring must have room for the copy before it is recorded. A failure here returns from this
    // helper only, not from the test.
    ASSERT_TRUE(mirror.volley_ring().grow(context(), size));
    // The render time and the chains travel with the copy, so the sums can be matched row by row
    // with the chains of their own frame when they arrive later.
    mirror.volley_ring().map_on_submit(encoder, size,
                                       readback::VolleyMeta{*view::RenderTime::make(tick, fraction), std::move(chains)},
                                       source, size);
    device_->queue().submit(encoder.finish());
  }
};

TEST_F(VolleyReadbacks, TheNewestRenderTimeWinsAndItsSumsAreReadAgainstItsOwnChains) {
  auto mirror = *Mirror::open(context());
  const sc::GridPos origin{1280, 0, 0};
  const auto chain = [&](std::uint64_t id) { return readback::VolleyChain{*proto::MissileId::make(id), origin}; };
  // Row i here belongs to sum i of a read-back; row 1 has no chain.
  const auto chains = std::make_shared<const readback::VolleyChains>(
      readback::VolleyChains{chain(100), std::nullopt, chain(300), chain(400)});

  // Row 0 gives a volley of 3. Row 1 has a count but no chain, and row 2 a chain but no count, so
  // both drop out. Row 3 has more members than a 16-bit count can hold.
  read_back(mirror, 10, 0.5f, {sum(3, 1.0f), sum(9, 0.0f), sum(0, 0.0f), sum(70000, 2.0f)}, chains);
  // Submitted later but for an earlier time, 10.25 against 10.5, so the order of submission must
  // not decide which list is kept.
  read_back(mirror, 10, 0.25f, {sum(1, 0.0f)}, chains);
  // Waits for the device, so that both read-backs can be seen by the one read_volleys call.
  device_->poll(vk::Wait::yes);
  mirror.read_volleys();
  ASSERT_TRUE(mirror.volley_list());
  EXPECT_EQ(mirror.volley_list()->stamp, (view::RenderTime{10, 0.5f}));
  const auto& list = mirror.volley_list()->volleys;
  ASSERT_EQ(list.size(), 2u) << "an empty row and a count of 0 give no volley";
  EXPECT_EQ(list[0].id, *proto::MissileId::make(100));
  // The mean offset of 1.0 along x is added to the chain's origin as 128 grid units, giving 1408.
  EXPECT_EQ(list[0].position, (sc::GridPos{1280 + 128, 0, 0}));
  EXPECT_EQ(list[0].count, 3u);
  EXPECT_EQ(list[1].id, *proto::MissileId::make(400));
  // 70000 is held at 65535 instead of wrapping round to 4464.
  EXPECT_EQ(list[1].count, 65535u);

  mirror.read_volleys();
  EXPECT_EQ(mirror.volley_list()->stamp, (view::RenderTime{10, 0.5f})) << "nothing new: the old list stays";

  // A newer time replaces the whole list: only row 0 has a sum now, so missile 400's volley must
  // be gone and not carried over.
  read_back(mirror, 11, 0.0f, {sum(4, 0.0f)}, chains);
  device_->poll(vk::Wait::yes);
  mirror.read_volleys();
  EXPECT_EQ(mirror.volley_list()->stamp, (view::RenderTime{11, 0.0f}));
  ASSERT_EQ(mirror.volley_list()->volleys.size(), 1u);
  EXPECT_EQ(mirror.volley_list()->volleys[0].count, 4u);
}

}  // namespace
}  // namespace vey_render::missiles
