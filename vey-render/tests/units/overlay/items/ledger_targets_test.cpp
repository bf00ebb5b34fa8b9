// Overlay targets looked up in the missile ledger: a live missile by its member row, a held chain by
// its chain row, and the chain ids by row that name volleys in the label groups.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "vey-render/src/missiles/ledger.hpp"
#include "vey-render/src/overlay/items/targets.hpp"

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

  const auto& held = book.ledger.held();
  ASSERT_TRUE(held.contains(missile(501)));
  EXPECT_EQ(live_member(book.ledger, missile(501)), held.at(missile(501)).member);
  EXPECT_EQ(live_member(book.ledger, missile(502)), std::nullopt) << "not flying";
  EXPECT_EQ(held_chain(book.ledger, missile(500)), book.ledger.chains().at(missile(500)).slot);
  EXPECT_EQ(held_chain(book.ledger, missile(600)), book.ledger.chains().at(missile(600)).slot);
  EXPECT_EQ(held_chain(book.ledger, missile(501)), std::nullopt) << "a member is not a chain";

  book.apply(scene::MissileGone{0, missile(501), 120});
  EXPECT_EQ(live_member(book.ledger, missile(501)), std::nullopt) << "an ended missile";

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

}  // namespace
}  // namespace vey_render::overlay::items
