// The picture's scene changes as the render scene takes them: every change reaches the consumers
// of its variant, and none refers to a ship row, salvo or missile the scene was never told of,
// also after a reopened scene is refilled.
#include <gtest/gtest.h>

#include "vey-client/tests/play/picture/picture_fixture.hpp"
#include "vey-client/tests/support/scene_consumers.hpp"

namespace vey_client::play::picture {
namespace {

using namespace testing;
using vey_client::testing::Consumer;
using vey_client::testing::SceneConsumers;

TEST(SceneStream, AMatchsChangesReachTheirConsumersAndReferOnlyToWhatTheSceneHolds) {
  Harness h;
  SceneConsumers scene;
  const auto step = [&](const Batch& batch, Tick now) {
    ASSERT_TRUE(h.apply(batch, now));
    scene.apply(h.drain());
  };
  const auto advance = [&](Tick now) {
    h.c().missiles.advance(now, h.picture->missile_context(h.tables.bodies), h.c().changes);
    scene.apply(h.drain());
  };

  step({{20, appears(5, 1, proto::Team::Alpha)}, {20, whole(5, 20)}, {20, appears(6, 2, proto::Team::Bravo)},
        {20, whole(6, 20, 8000)}, {20, lobby_player(1, proto::seat::Playing{proto::Team::Alpha})}},
       20);
  step({{95, launch(ship(5), 100, 4, ship(6), 93, 5)}, {96, appears(5, 1, proto::Team::Alpha)}}, 100);
  advance(103);
  advance(108);
  step({{110, proto::Burnout{missile(100)}},
        {110, proto::MissileGone{missile(101), proto::missile_gone_why::Kind0{}}},
        {110, proto::BeamShot{proto::MountRef{ship(5), 0}, ship(6), true}},
        {111, proto::ShipGone{ship(6), proto::ship_gone_why::Ended{proto::ship_end::Removed{}}}},
        {111, whole(6, 111)}},
       112);

  EXPECT_TRUE(scene.ignored.empty()) << scene.ignored.begin()->first;
  EXPECT_EQ(scene.rows, (std::set<ShipId>{ship(5)}));
  EXPECT_EQ(scene.live, (std::set<MissileId>{missile(100), missile(102), missile(103)}));
  const std::map<std::pair<Consumer, std::size_t>, std::size_t> expected{
      {{Consumer::Rows, 12}, 2},                                                        // ShipAppeared
      {{Consumer::Rows, 0}, 2},                                                         // ShipMoved
      {{Consumer::Ledger, 2}, 1},                                                       // ChainLaunched
      {{Consumer::Ledger, 4}, 2},                                                       // VolleyFlying
      {{Consumer::Ledger, 3}, 2},                                                       // MissileLaunched
      {{Consumer::Ledger, 5}, 1},                                                       // MissileBurnout
      {{Consumer::Ledger, 7}, 1},      {{Consumer::FiringBooks, 7}, 1},                 // MissileGone
      {{Consumer::Effects, 9}, 1},                                                      // BeamShot
      {{Consumer::Ledger, 1}, 1},      {{Consumer::FiringBooks, 1}, 1}, {{Consumer::Rows, 1}, 1},  // ShipGone
  };
  EXPECT_EQ(scene.seen, expected);

  // A reopened scene starts empty: the refill alone re-states every class and ship it needs.
  ASSERT_TRUE(h.picture->reopen(h.gpu, h.layout, h.tables));
  SceneConsumers reopened;
  reopened.apply(h.drain());
  EXPECT_TRUE(reopened.ignored.empty());
  EXPECT_EQ(reopened.rows, (std::set<ShipId>{ship(5)}));
  const std::size_t classes = h.c().classes.classes().size();
  EXPECT_EQ((reopened.seen[{Consumer::Effects, 10}]), classes);  // ClassWeapons
  EXPECT_EQ((reopened.seen[{Consumer::Rows, 11}]), classes);     // ClassModel
  EXPECT_EQ((reopened.seen[{Consumer::Rows, 0}]), 1u);           // ShipMoved
}

}  // namespace
}  // namespace vey_client::play::picture
