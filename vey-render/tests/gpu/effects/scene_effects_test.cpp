// The scene's effect rings on the device: the beam rows that scene changes write, where a beam
// starts, the beams and blasts a take reports, and the cleared slots it hands over.
#include "vey-render/src/effects/scene/scene_effects.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "shader-common/src/lights.hpp"
#include "shader-common/src/overlay.hpp"
#include "vey-render/src/scene/records/descriptors.hpp"
#include "vey-render/tests/support/storage_copy.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"

namespace vey_render::effects::scene {
namespace {

namespace proto = vey_protocol;
namespace sc = vey_shader_common;
namespace records = vey_render::scene;
using sc::vec3;
using sc::vec4;

// The result of make is dereferenced unchecked, so ids passed here must be ones ShipId accepts.
proto::ShipId ship(std::uint64_t id) { return *proto::ShipId::make(id); }

records::SceneChange beam(std::uint64_t shooter, std::uint16_t mount, std::uint64_t target, proto::Tick tick,
                          bool hit = false) {
  return records::BeamShot{tick, {ship(shooter), mount}, ship(target), hit};
}

// Ship records go into rows_ on the CPU; SceneEffects reads those rows and lasers_ to turn a beam
// shot into a ring row, and the tests read the ring back from the device. No effects pass is
// recorded here, so the rows are seen as apply wrote them, before a shader touches them.
class SceneEffectsTest : public vk::test::GpuMemoryTest {
 protected:
  void SetUp() override {
    GpuMemoryTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // code below would go on to use a context that may not exist.
    if (HasFatalFailure()) return;
    auto made = SceneEffects::make(context());
    ASSERT_TRUE(made);
    effects_.emplace(std::move(*made));
    // Ships 1 and 7 (rows 0 and 1) draw as kind 0 with two laser mounts; ship 9 (row 2) has a
    // class without a model, so its row has no kind.
    take(records::ClassModel{0, proto::ClassId{0}});
    // The order of appearance fixes the rows, and the beam words expected below depend on it: ship
    // 7 comes second, so it lies in row 1.
    for (const auto& [id, class_id] : {std::pair{1u, 0}, {7u, 0}, {9u, 5}}) {
      sc::MotionSegment s{};
      // With the other components left at zero this is the identity rotation.
      s.orientation.largest = 3;
      take(records::ShipAppeared{proto::ShipAppears{ship(id), proto::ClassId{static_cast<std::uint16_t>(class_id)},
                                                    proto::Team::Alpha, proto::owner::Station{},
                                                    *proto::NonZeroU16::make(1)}});
      take(records::ShipMoved{ship(id), 10, records::ShipMotion{10, s}});
    }
    // The position in lasers_ is the kind, so this single entry serves kind 0. It is a view of
    // kind_0_lasers_, not a copy.
    lasers_.emplace_back(kind_0_lasers_);
  }

  // Changes only the scene rows; the effects are not told. It is unrelated to SceneEffects::take,
  // which ends a batch.
  void take(const records::SceneChange& change) { rows_.apply(10, 0.0f, change, changed_); }
  void apply(const records::SceneChange& change, std::uint32_t tick = 10, float fraction = 0.0f) {
    effects_->apply(context(), change, tick, fraction, rows_, lasers_);
  }

  // Copies the whole ring on each call, 196,608 / 48 = 4096 rows, so an index here is the ring row
  // itself.
  std::vector<sc::BeamEntry> beam_rows() {
    const auto& ring = effects_->beam_ring().get();
    const auto bytes = read(vk::test::storage_copy(*device_, ring), 0, ring.size());
    std::vector<sc::BeamEntry> rows(bytes.size() / sizeof(sc::BeamEntry));
    std::memcpy(rows.data(), bytes.data(), rows.size() * sizeof(sc::BeamEntry));
    return rows;
  }
  // Returns the whole table, not just the words last written, so comparing against an exact vector
  // checks the table's size too.
  std::vector<std::uint32_t> cleared_words() {
    const auto& table = effects_->cleared_slots().get();
    const auto bytes = read(vk::test::storage_copy(*device_, table), 0, table.size());
    std::vector<std::uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
  }

  std::optional<SceneEffects> effects_;
  records::SceneRows rows_;
  records::SceneRows::Changed changed_;
  // The two offsets differ in every component, so a beam row shows which mount it was built from.
  const std::vector<vey_asset::body::MountFrame> kind_0_lasers_{{vec3(1, 2, 3), vec4(0, 0, 0, 1)},
                                                                 {vec3(-4, 5, 6), vec4(0, 0, 0, 1)}};
  std::vector<std::span<const vey_asset::body::MountFrame>> lasers_;  // by kind
};

TEST_F(SceneEffectsTest, MakesItsFiveBuffersAtTheirOpeningSizes) {
  EXPECT_EQ(effects_->beam_ring().get().label(), "beam ring");
  // Sizes are in bytes: 4096 rows of 48.
  EXPECT_EQ(effects_->beam_ring().size(), 196'608u);
  EXPECT_EQ(effects_->blast_ring().get().label(), "blast ring");
  // 8192 rows of 48 bytes, the count at which the blast cursor wraps.
  EXPECT_EQ(effects_->blast_ring().size(), 393'216u);
  EXPECT_EQ(effects_->ribbon_rings().size(), 32u);
  // One 32-bit slot number; the table has to be grown before a take can hand over more.
  EXPECT_EQ(effects_->cleared_slots().size(), 4u);
  EXPECT_EQ(effects_->params().get().label(), "scene effect params");
  EXPECT_EQ(effects_->params().size(), 432u);
}

TEST_F(SceneEffectsTest, ABeamRowHoldsItsMountShipsStartFlagAndSeed) {
  apply(beam(7, 1, 1, 12, true), 10, 0.5f);
  const sc::BeamEntry row = beam_rows()[0];
  EXPECT_EQ(sc::vec3_of(row.mount_offset), vec3(-4, 5, 6)) << "the shooter kind's second laser mount";
  // Ship words are the row plus one: ship 7 in row 1 gives 2, ship 1 in row 0 gives 1. That leaves
  // 0 for a ring row never written.
  EXPECT_EQ(row.shooter_word, 2u);
  EXPECT_EQ(row.target_word, 1u);
  EXPECT_EQ(row.tick, 12u) << "two ticks ahead: starts at its own tick";
  // The render fraction of 0.5 is dropped, since it belongs to tick 10 and not to the beam's tick
  // 12.
  EXPECT_EQ(row.tick_fraction, 0.0f);
  EXPECT_EQ(row.hit, 1u);
  // The seed comes from the ship's id, 7, not from its row or word.
  EXPECT_EQ(row.seed, sc::effects::beam::beam_seed(7, 1, 12));
  // A new beam is drawn to its full length; shortening it at a shield in between is left to the
  // compute pass.
  EXPECT_EQ(row.drawn_fraction, 1.0f);
  EXPECT_EQ(row.reserved[0], 0u);
  EXPECT_EQ(row.reserved[1], 0u);
  const Taken taken = effects_->take(context(), 0);
  EXPECT_EQ(taken.first_new_beam, 0u);
  EXPECT_EQ(taken.new_beams, 1u);
}

// A beam one tick ahead starts at that tick (a wrapping unsigned difference would call it
// 2^32 − 1 ticks old and start it at once); one already passed starts at the scene's time.
TEST_F(SceneEffectsTest, ABeamAheadStartsAtItsTickAndAPastOneAtTheScenesTime) {
  // The first three fields are the input, the last two the start expected in the ring row.
  struct Case {
    std::uint32_t render_tick;
    float fraction;
    proto::Tick beam_tick;
    std::uint32_t tick;
    float start_fraction;
  };
  // Ticks compare by the signed 32-bit difference. Beam tick 2^32 is cut to 0, and 0 − 0xFFFFFFFF
  // is 1, so it lies ahead; 0xFFFFFFFF − 2 is −3, so that beam is past and starts at tick 2,
  // fraction 0.75.
  const Case cases[] = {{100, 0.5f, 101, 101, 0.0f},       {100, 0.0f, 100, 100, 0.0f},
                        {100, 0.25f, 100, 100, 0.25f},     {100, 0.25f, 99, 100, 0.25f},
                        {0xFFFFFFFFu, 0.5f, 1ull << 32, 0, 0.0f},  // one tick ahead across the wrap
                        {2, 0.75f, 0xFFFFFFFFu, 2, 0.75f}};        // three ticks past across it
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    apply(beam(1, 0, 7, c.beam_tick), c.render_tick, c.fraction);
    // No take or dropped beam comes between the cases, so case i lands on ring row i.
    const sc::BeamEntry row = beam_rows()[i];
    EXPECT_EQ(row.tick, c.tick) << "case " << i;
    EXPECT_EQ(row.tick_fraction, c.start_fraction) << "case " << i;
    // Seeded from the beam's own tick even when it starts later: case 3 starts at tick 100 but is
    // seeded with 99.
    EXPECT_EQ(row.seed, sc::effects::beam::beam_seed(1, 0, static_cast<std::uint32_t>(c.beam_tick))) << "case " << i;
  }
}

TEST_F(SceneEffectsTest, ABeamWhoseShipsOrMountCannotBePlacedIsDropped) {
  const records::SceneChange dropped[] = {
      beam(2, 0, 7, 10),  // no such shooter
      beam(1, 0, 2, 10),  // no such target
      beam(9, 0, 1, 10),  // the shooter's row has no kind
      beam(1, 0, 9, 10),  // nor has the target's
      beam(1, 2, 7, 10),  // the kind has two laser mounts
  };
  for (const auto& change : dropped) apply(change);
  // Kind 0 now lies past the end of the list. This has to come last, because it would make every
  // earlier beam fail for this reason instead of its own.
  lasers_.clear();
  apply(beam(1, 0, 7, 10));  // the shooter's kind is not installed
  for (const sc::BeamEntry& row : beam_rows()) ASSERT_EQ(row.shooter_word, 0u);
  const Taken taken = effects_->take(context(), 0);
  EXPECT_EQ(taken.new_beams, 0u);
  // With no new beams this is the write cursor itself, so a dropped beam uses up no row.
  EXPECT_EQ(taken.first_new_beam, 0u);
}

TEST_F(SceneEffectsTest, BeamsPastTheRingReportTheNewest4096FromOneAfterTheNewest) {
  // Every beam lies ahead of render tick 0, so each row keeps its own tick.
  apply(beam(1, 0, 7, 1), 0);
  // This take ends the first batch, leaving the cursor at row 1.
  EXPECT_EQ(effects_->take(context(), 0).new_beams, 1u);
  // 4097 more beams, ticks 2 to 4098, written from row 1: the last one lands on row 1 again.
  for (proto::Tick tick = 2; tick <= 4098; ++tick) apply(beam(1, 0, 7, tick), 0);
  // Tick t lands on row (t − 1) mod 4096, so tick 4098 lands on row 1 and the cursor stops at 2.
  // The 4097 new beams are cut to 4096, and counting that many back from the cursor gives row 2
  // again.
  const Taken taken = effects_->take(context(), 0);
  EXPECT_EQ(taken.new_beams, 4096u);
  EXPECT_EQ(taken.first_new_beam, 2u) << "one row after the newest";
  const auto rows = beam_rows();
  EXPECT_EQ(rows[1].tick, 4098u) << "the newest overwrote the oldest of the batch";
  EXPECT_EQ(rows[2].tick, 3u) << "the oldest one reported";
  EXPECT_EQ(rows[0].tick, 4097u);
  const Taken again = effects_->take(context(), 0);
  EXPECT_EQ(again.new_beams, 0u);
  EXPECT_EQ(again.first_new_beam, 2u);
}

TEST_F(SceneEffectsTest, TheBlastCursorAdvancesByEachTakesBlastsAndWraps) {
  const std::pair<std::uint32_t, std::uint32_t> takes[] = {
      {8191, 0}, {1, 8191}, {3, 0}, {0xFFFFFFFFu, 3}, {0, 2}};  // (blasts, cursor handed out)
  for (const auto& [blasts, cursor] : takes) {
    // The cursor handed out is the one before this take's blasts are added. For the fourth take, 3
    // + 0xFFFFFFFF wraps to 2 in 32 bits, which still agrees with the ring because 8192 divides
    // 2^32.
    const Taken taken = effects_->take(context(), blasts);
    EXPECT_EQ(taken.blast_cursor, cursor) << blasts;
    // The count comes back uncut even when it exceeds the ring; passing over the oldest blasts is
    // left to the pass.
    EXPECT_EQ(taken.new_blasts, blasts);
  }
}

TEST_F(SceneEffectsTest, ATakeHandsOverTheClearedSlotsAscendingAndWritesOnlyWhatTheTableHolds) {
  // A mark that no take here writes, so a word left alone can be told from one written.
  constexpr std::array<std::uint32_t, 1> kMark{0xABCDu};
  device_->queue().write_buffer(effects_->cleared_slots().get(), 0, vk::test::bytes_of(kMark));
  Taken taken = effects_->take(context(), 0);
  EXPECT_TRUE(taken.cleared.empty());
  EXPECT_EQ(cleared_words(), std::vector<std::uint32_t>{0xABCDu}) << "no cleared slot: nothing written";

  // Out of order and with a duplicate, to show that the set sorts and merges them.
  const std::array<std::uint32_t, 3> freed{5, 2, 5};
  effects_->clear_slots(freed);
  EXPECT_EQ(std::vector(effects_->cleared_set().begin(), effects_->cleared_set().end()),
            (std::vector<std::uint32_t>{2, 5}));
  taken = effects_->take(context(), 0);
  EXPECT_EQ(taken.cleared, std::vector<std::uint32_t>{2}) << "cut to the table's one row";
  EXPECT_EQ(cleared_words(), std::vector<std::uint32_t>{2});
  // Slot 5 did not fit and is not kept for the next take, so the table must be large enough
  // beforehand.
  EXPECT_TRUE(effects_->cleared_set().empty());

  const std::array<std::uint32_t, 3> more{9, 3, 1};
  effects_->clear_slots(more);
  // A take does not grow the table itself; the room for all three slots has to be there before it
  // runs.
  ASSERT_TRUE(gpu_tables::grow(context(), effects_->cleared_slots(), records::kClearedShipSlots, 3));
  taken = effects_->take(context(), 0);
  EXPECT_EQ(taken.cleared, (std::vector<std::uint32_t>{1, 3, 9}));
  EXPECT_EQ(cleared_words(), (std::vector<std::uint32_t>{1, 3, 9}));
}

}  // namespace
}  // namespace vey_render::effects::scene
