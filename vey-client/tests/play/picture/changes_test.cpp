// The picture's records as the scene changes carry them to the renderer.
#include "vey-client/src/play/picture/changes.hpp"

#include <gtest/gtest.h>

#include "vey-client/tests/support/picture/fixture.hpp"

namespace vey_client::play::picture {
namespace {

using testing::missile;
using testing::motion;
using testing::ship;

// Only the ending that brings a motion gains a frozen one, and its tick is the gone tick 51, not
// the motion's own 48.
TEST(SceneChanges, AShipsEndCarriesItsFinalMotionFrozenAtTheGoneTick) {
  SceneChanges changes;
  ship_gone(changes, ship_end_of::OutOfSight{}, ship(1), 50);
  ship_gone(changes, ship_end_of::OutOfSightWith{motion(48, 9)}, ship(2), 51);
  ship_gone(changes, ship_end_of::Ended{}, ship(3), 52);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0], SceneChange(scene::ShipGone{scene::ship_end::OutOfSight{}, ship(1), 50}));
  EXPECT_EQ(changes[1], SceneChange(scene::ShipGone{
                            scene::ship_end::OutOfSightWith{scene::FrozenMotion{51, motion(48, 9)}}, ship(2), 51}));
  EXPECT_EQ(changes[2], SceneChange(scene::ShipGone{scene::ship_end::Ended{}, ship(3), 52}));
  // Pins the place of ShipGone among the alternatives of SceneChange, so a reordering fails here
  // even though the comparisons above would still pass.
  EXPECT_EQ(changes[1].index(), 1u);
}

// Each call appends one change, so the changes stand in the order of the calls. The class's laser
// record shrinks to the single figure laser_value_2.
TEST(SceneChanges, ClassWeaponsCarryTheLauncherAndPointDefenceWholeAndOneLaserFigure) {
  const vey_protocol::ShownClasses classes = testing::shown_classes();
  SceneChanges changes;
  class_weapons(changes, ClassId{0}, classes.classes()[0]);
  class_weapons(changes, ClassId{1}, classes.classes()[1]);
  const auto& frigate = std::get<scene::ClassWeapons>(changes[0]);
  ASSERT_TRUE(frigate.launcher);
  EXPECT_EQ(frigate.launcher->salvo_cap, classes.classes()[0].launcher->salvo_cap);
  EXPECT_EQ(frigate.laser, classes.classes()[0].laser->laser_value_2.get());
  EXPECT_FALSE(frigate.point_defence);
  EXPECT_EQ(frigate.class_id, ClassId{0});
  const auto& station = std::get<scene::ClassWeapons>(changes[1]);
  // The second class has none of the three, yet it still gets a change of its own with every
  // weapon empty.
  EXPECT_FALSE(station.launcher || station.laser || station.point_defence);
}

TEST(SceneChanges, SalvosAndCaughtUpMissilesKeepTheirFieldsAndTeam) {
  // The launch is set for tick 100 but the salvo's record is of tick 98, and the scene chain has
  // to carry the record's tick.
  Salvo salvo = testing::salvo(testing::launch(ship(1), 40, 4, ship(2), 100, 5), 98);
  salvo.kind = Salvo::Kind::Frozen;
  salvo.freeze = Freeze{99, motion(97, 3)};
  salvo.team = 1;
  const scene::SceneChain chain = scene_chain(salvo);
  EXPECT_EQ(chain.kind, scene::SceneChain::Kind::Frozen);
  EXPECT_EQ(chain.freeze, (scene::FrozenMotion{99, motion(97, 3)}));
  EXPECT_EQ(chain.chain, salvo.chain);
  EXPECT_EQ(chain.tick, 98u);
  EXPECT_EQ(chain.team, vey_protocol::Team::Bravo);
  EXPECT_EQ(chain.target, ship(2));

  // Missile 41 is the second of salvo 40; at an interval of 5 it launches at 100 + 1 × 5 = 105.
  catch_up::Flying flying{.attached = false,
                          .freeze = std::nullopt,
                          .state = {},
                          .missile = missile(41),
                          .chain = missile(40),
                          .target = ship(2),
                          .at = 120,
                          .class_id = ClassId{0},
                          .team = 0,
                          .launch_tick = 105};
  SceneChanges changes;
  volley_flying(changes, flying);
  // The same object is altered and sent again, so the first change must hold its own copy: it
  // still has to show no freeze afterwards.
  flying.attached = true;
  flying.freeze = Freeze{110, motion(109, 1)};
  volley_flying(changes, flying);
  const auto& loose = std::get<scene::VolleyFlying>(changes[0]).flying;
  EXPECT_FALSE(loose.freeze);
  EXPECT_EQ(loose.team, vey_protocol::Team::Alpha);
  EXPECT_EQ(loose.launch_tick, 105u);
  EXPECT_EQ(std::get<scene::VolleyFlying>(changes[1]).flying.freeze, (scene::FrozenMotion{110, motion(109, 1)}));
}

}  // namespace
}  // namespace vey_client::play::picture
