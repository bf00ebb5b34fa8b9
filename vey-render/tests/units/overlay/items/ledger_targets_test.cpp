// Overlay targets looked up in the missile ledger: a live missile by the pose the cull pass draws it
// with, a held chain by its chain row, and the chain ids by row that name volleys in the label groups.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "vey-render/src/missiles/ledger.hpp"
#include "vey-render/src/overlay/items/targets.hpp"
#include "vey-render/tests/reference/cull_reference.hpp"

namespace vey_render::overlay::items {
namespace {

namespace proto = vey_protocol;
namespace sc = vey_shader_common;
using missiles::ledger::Ledger;
using scene::SceneChange;
using scene::SceneRows;

ShipId ship(std::uint64_t id) { return *ShipId::make(id); }
MissileId missile(std::uint64_t id) { return *MissileId::make(id); }

// Ships 1 (launcher) and 7 (target), and a ledger that sees each change before the rows.
struct Book {
  SceneRows rows;
  SceneRows::Changed changed;
  std::vector<std::optional<scene::KindId>> models{std::nullopt};
  Ledger ledger;

  Book() {
    for (const std::uint64_t id : {1u, 7u}) {
      sc::MotionSegment still{};
      still.orientation.largest = 3;
      still.position = sc::GridPos{static_cast<int>(id) * 1000, 0, 0};
      take(scene::ShipAppeared{proto::ShipAppears{ship(id), proto::ClassId{0}, proto::Team::Alpha, proto::owner::Station{},
                                                  *proto::NonZeroU16::make(1)}});
      take(scene::ShipMoved{ship(id), 10, scene::ShipMotion{10, still}});
    }
  }
  void take(const SceneChange& change) { rows.apply(10, 0.0f, change, changed); }
  void apply(const SceneChange& change) {
    ledger.apply(change, rows, models);
    take(change);
  }
  void launch(std::uint64_t first, std::uint32_t count) {
    const proto::Launch launch{ship(1), *proto::MissileIdBlock::make(first, count), ship(7), 100, 2, 0,
                               *proto::Direction::of(0.0f, 0.0f, 1.0f), false};
    apply(scene::ChainLaunched{scene::SceneChain{.kind = scene::SceneChain::Kind::Launched,
                                                 .freeze = std::nullopt,
                                                 .chain = proto::LaunchChain{launch, std::nullopt},
                                                 .tick = 100,
                                                 .class_id = proto::ClassId{0},
                                                 .team = proto::Team::Bravo,
                                                 .target = ship(7)}});
  }
  void fly(std::uint64_t id, std::uint64_t chain) {
    sc::MissileState state{};
    state.position = sc::GridPos{static_cast<int>(id), 2, 3};
    state.launch_tick = 100;
    state.expiry_tick = 700;
    state.fuel = 50.0f;
    apply(scene::VolleyFlying{scene::Flying{.freeze = std::nullopt,
                                            .launcher = std::nullopt,
                                            .state = state,
                                            .missile = missile(id),
                                            .chain = missile(chain),
                                            .target = ship(7),
                                            .at = 100,
                                            .class_id = proto::ClassId{0},
                                            .team = proto::Team::Alpha,
                                            .launch_tick = 100}});
  }
};

TEST(OverlayLedgerTargets, LiveMissilesAndHeldChainsResolveToTheirRowsAndEndedOnesToNone) {
  Book book;
  book.launch(500, 4);
  book.launch(600, 2);
  book.fly(501, 500);
  book.fly(601, 600);

  ASSERT_TRUE(live_row(book.ledger, missile(501)));
  EXPECT_EQ(live_row(book.ledger, missile(502)), std::nullopt) << "not flying";
  EXPECT_EQ(held_chain(book.ledger, missile(500)), book.ledger.chains().at(missile(500)).slot);
  EXPECT_EQ(held_chain(book.ledger, missile(600)), book.ledger.chains().at(missile(600)).slot);
  EXPECT_EQ(held_chain(book.ledger, missile(501)), std::nullopt) << "a member is not a chain";

  book.apply(scene::MissileGone{0, missile(501), 120});
  EXPECT_EQ(live_row(book.ledger, missile(501)), std::nullopt) << "an ended missile";

  // Each chain row names its chain; rows past the table and rows no chain holds name none.
  std::vector<std::optional<MissileId>> ids;
  const std::uint32_t rows = std::max(book.ledger.chains().at(missile(500)).slot, book.ledger.chains().at(missile(600)).slot) + 2;
  chain_ids(book.ledger, rows, ids);
  ASSERT_EQ(ids.size(), rows);
  EXPECT_EQ(ids[book.ledger.chains().at(missile(500)).slot], missile(500));
  EXPECT_EQ(ids[book.ledger.chains().at(missile(600)).slot], missile(600));
  EXPECT_EQ(ids[rows - 1], std::nullopt);
  chain_ids(book.ledger, 0, ids);
  EXPECT_TRUE(ids.empty());
}

// The mirror's tables as the GPU holds them after each upload, and the poses the cull pass makes of
// them (its CPU model): ship rows, then placed rows, then the missile table row for row.
struct Drawn {
  std::vector<sc::MissileRow> missiles;
  std::vector<sc::ChainRow> chains;

  void upload(Ledger& ledger, missiles::ledger::Tick tick) {
    std::uint32_t blasts = 0;
    for (const missiles::ledger::Dispatch& d : ledger.plan(tick)) {
      missiles::ledger::Batch batch = ledger.drain(d.tick, blasts);
      for (const auto& [slot, row] : batch.rows) at(missiles, slot) = row;
      for (const auto& [slot, row] : batch.chains) at(chains, slot) = row;
      for (const auto& [slot, patch] : batch.patches) at(missiles, slot) = sc::cleared_row();
      ledger.settle(std::move(batch), d.tick);
    }
    ledger.advance(tick);
  }
  [[nodiscard]] std::vector<sc::Pose> poses(const SceneRows& rows, std::uint32_t placed, std::uint32_t tick) const {
    reference::CullInput in;
    in.view.origin = sc::GridPos{0, 0, 0};
    in.view.tick = tick;
    in.ships.assign(rows.ship_rows().begin(), rows.ship_rows().end());
    in.placed.resize(placed);
    in.missiles = missiles;
    in.chains = chains;
    in.params.ship_count = std::uint32_t(in.ships.size());
    in.params.placed_count = placed;
    in.params.missile_count = std::uint32_t(missiles.size());
    return reference::cull_reference(in).poses;
  }

 private:
  template <class Row>
  static Row& at(std::vector<Row>& rows, std::uint32_t slot) {
    if (slot >= rows.size()) rows.resize(slot + 1);
    return rows[slot];
  }
};

// Salvos of three and two (member rows in blocks of four and two) and a row freed by an ended
// missile taken by the next launch: the pose a live missile's anchor names is drawn where that
// missile flies (each missile flies at its id along x), and an ended one names none.
TEST(OverlayLedgerTargets, ALiveMissilesAnchorNamesThePoseTheCullPassDrawsItWith) {
  Book book;
  Drawn drawn;
  book.launch(500, 3);
  book.launch(600, 2);
  for (const std::uint64_t id : {500u, 501u, 502u}) book.fly(id, 500);
  for (const std::uint64_t id : {600u, 601u}) book.fly(id, 600);
  drawn.upload(book.ledger, 101);
  const auto freed = book.ledger.missile_slot(missile(500));
  book.apply(scene::MissileGone{0, missile(500), 101});
  drawn.upload(book.ledger, 102);
  book.launch(700, 1);
  book.fly(700, 700);
  ASSERT_EQ(book.ledger.missile_slot(missile(700)), freed) << "the ended missile's row, taken again";
  drawn.upload(book.ledger, 103);

  constexpr std::uint32_t kPlaced = 3;
  const std::vector<sc::Pose> poses = drawn.poses(book.rows, kPlaced, 103);
  SceneTargets targets;
  targets.placed_rows = kPlaced;
  targets.live_row = [&](MissileId id) { return live_row(book.ledger, id); };
  const auto ship_rows = std::uint32_t(book.rows.ship_rows().size());
  for (const std::uint64_t id : {501u, 502u, 600u, 601u, 700u}) {
    SCOPED_TRACE(id);
    const auto anchor = target_anchor(targets, ship_rows, target::Missile{missile(id)});
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->words[0], sc::kAnchorPose);
    ASSERT_LT(anchor->words[1], poses.size());
    const sc::Pose& pose = poses[anchor->words[1]];
    EXPECT_FLOAT_EQ(pose.position[0], float(id) / sc::kGridStepsPerMetre);
    EXPECT_FLOAT_EQ(pose.position[1], 2.0f / sc::kGridStepsPerMetre);
    EXPECT_FLOAT_EQ(pose.position[2], 3.0f / sc::kGridStepsPerMetre);
    EXPECT_EQ(pose.position[3], 1.0f) << "a drawn missile's scale";
  }
  EXPECT_EQ(target_anchor(targets, ship_rows, target::Missile{missile(500)}), std::nullopt);
}

}  // namespace
}  // namespace vey_render::overlay::items
