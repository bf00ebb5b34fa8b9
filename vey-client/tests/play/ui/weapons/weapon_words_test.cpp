// The weapon state words: the states' words (against a float32 model in Python for the figures),
// the heading rule as one table, the lasers' and missiles' states from the picture, and the tick
// sums that would overflow.
#include "vey-client/src/play/ui/weapons/state.hpp"
#include "vey-client/src/play/ui/weapons/reach.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "vey-client/src/play/ui/figures.hpp"
#include "vey-client/tests/support/ui/ui_rig.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_client::play::ui {
namespace {

using namespace testing;
using namespace weapons::state;
using namespace std::chrono_literals;

// Checks the weapon words in two layers: states built by hand and turned into text, then states
// worked out from a rig's ships, locks, standing orders, pending orders and drawn positions. Each
// test builds its own rigs, so nothing carries over between tests. Within a rig the steps build on
// each other, as a lock is remade or a last shot rewritten, so their order matters. The last test
// works out a missile's reach a second way, by flying one tick by tick, and wants the same figure.
TEST(WeaponWords, TheStatesReadAsWritten) {
  // Kilometres lose their decimal as they grow: 1500 m keeps one, 12345.6 m has none.
  EXPECT_EQ(words(LaserState{laser::OutOfRange{12345.6f}}), "out of range 12 km");
  EXPECT_EQ(words(LaserState{laser::OutOfRange{1500.0f}}), "out of range 1.5 km");
  // 999.6 is below 1000, so it stays in metres and is rounded only afterwards, which gives 1000 m
  // and not 1.0 km.
  EXPECT_EQ(words(LaserState{laser::OutOfRange{999.6f}}), "out of range 1000 m") << "the metre form, chosen first";
  EXPECT_EQ(words(LaserState{laser::Reloading{2s + 340ms}}), "reloading 2.3 s");
  EXPECT_EQ(words(LaserState{laser::WaitingForLock{1500ms}}), "waiting for the lock 1.5 s");
  EXPECT_EQ(words(LaserState{laser::BlockedByHeading{}}), "blocked by heading");
  EXPECT_EQ(words(LaserState{laser::TurningToTarget{}}), "turning to target");
  EXPECT_EQ(words(LaserState{laser::Firing{}}), "firing");
  EXPECT_EQ(words(MissilesState{missiles::Next{0ns}}), "next 0.0 s");
  EXPECT_EQ(words(MissilesState{missiles::WaitingForLock{}}), "waiting for the lock");
  EXPECT_EQ(words(MissilesState{missiles::Firing{}}), "firing");
}

// Collects one line of text for each case, the input on the left and the words on the right, and
// hands the whole file to a Python script that works the words out again. One process checks all
// the cases, and its exit code is the verdict.
TEST(WeaponWords, DistancesAndSecondsAgreeWithAFloat32Model) {
  std::string text;
  const auto distance = [&](float m) {
    char bits[16];
    // The float goes over as its 32 bits in hex, so the script starts from exactly the same value;
    // a decimal print could round it across the very edge under test. Eight digits and the closing
    // zero fit the buffer.
    std::snprintf(bits, sizeof bits, "%x", std::bit_cast<std::uint32_t>(m));
    text += std::string("distance ") + bits + " | " + figures::distance_words(m) + "\n";
  };
  // Whole seconds and nanoseconds stay separate integers, so nothing is rounded before
  // seconds_words sees the sum.
  const auto seconds = [&](std::int64_t s, std::int64_t ns) {
    text += "seconds " + std::to_string(s) + " " + std::to_string(ns) + " | " +
            seconds_words(std::chrono::seconds(s) + std::chrono::nanoseconds(ns)) + "\n";
  };
  // A fixed seed makes a failing case come back on the next run with the same standard library.
  std::mt19937 random(51);
  // 10^5 distances around the form changes and the rounding halves of each form.
  for (const float centre : {999.5f, 1000.0f, 9949.95f, 9950.0f, 1050.0f, 2345.0f, 12500.0f, 0.5f}) {
    std::uniform_real_distribution<float> near(centre * 0.999f, centre * 1.001f);
    // 12100 random values and 400 neighbouring ones for each of 8 centres make the 100000 cases.
    for (int i = 0; i < 12100; ++i) distance(near(random));
    float f = centre;
    // Walks 200 floats down from the centre; the next loop then climbs 400 steps, covering the 200
    // floats below, the centre itself and the 199 above it.
    for (int i = 0; i < 200; ++i) f = std::nextafter(f, 0.0f);
    for (int i = 0; i < 400; ++i, f = std::nextafter(f, 1e9f)) distance(f);
  }
  std::uniform_int_distribution<std::int64_t> whole(0, 300);
  std::uniform_int_distribution<std::int64_t> nanos(0, 999'999'999);
  for (int i = 0; i < 10000; ++i) seconds(whole(random), nanos(random));
  for (std::int64_t s : {0, 1, 2, 9, 99}) {
    // These lie on and one nanosecond beside the halves of a tenth, where rounding turns. With 9
    // s, 950'000'000 ns is halfway between 9.9 and 10.0, so the carry into a further digit is
    // covered too.
    for (std::int64_t ns : {0, 49'999'999, 50'000'000, 50'000'001, 949'999'999, 950'000'000, 999'999'999}) seconds(s, ns);
  }
  // mkdtemp writes the folder's real name over the six X's, so the string must be writable. A
  // fresh name keeps test runs at the same time apart.
  std::string folder = (std::filesystem::temp_directory_path() / "vey-weapon-words.XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr) << folder;
  const std::string path = folder + "/cases.txt";
  // The unnamed stream is closed at the end of this statement, so the cases are on disk before the
  // script reads them.
  std::ofstream(path) << text;
  const std::string command = "/usr/bin/python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") +
                              "/vey-client/tests/play/ui/weapons/words_reference.py " + path;
  // An expectation and not an assertion, so that the folder is still removed when the script finds
  // a difference.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::filesystem::remove_all(folder);
}

// Each row prepares ship 1 in one way and asks whether its nose is held. Rows that differ in a
// single thing show what decides: a pending facing order comes before the standing one, and the
// movement counts only when neither gives a facing.
TEST(WeaponWords, HoldsNoseFollowsTheFacingOrderThenTheStandingThenTheMovement) {
  const proto::Facing east{proto::aim::Ship{ship(10)}, std::nullopt};
  // Two waypoints 1280 grid steps apart, which is 10 m at 128 steps to the metre, each with its
  // own facing or none.
  const auto path_with = [](std::optional<proto::Facing> first, std::optional<proto::Facing> second) {
    return proto::movement::Path{*proto::Path::make(
        {proto::Waypoint{proto::WaypointId{1}, *proto::WirePosition::round(proto::GridPos{0, 0, 0}), first},
         proto::Waypoint{proto::WaypointId{2}, *proto::WirePosition::round(proto::GridPos{1280, 0, 0}), second}})};
  };
  struct Case {
    const char* what;
    std::function<void(UiRig&)> set_up;
    // The station and steering flags go straight to holds_nose as arguments; set_up does not touch
    // them.
    bool station = false;
    bool steering_flag = true;
    bool holds;
  };
  // Gives back a set-up step for the table. The inner function copies the movement and the facing,
  // because it runs after this call's parameters are gone.
  const auto stand = [](proto::Movement movement, std::optional<proto::Facing> facing) {
    return [movement, facing](UiRig& rig) {
      rig.h.c().ships.standing(ship(1), proto::StandingOrders{movement, facing, std::nullopt, std::nullopt});
    };
  };
  const Case cases[] = {
      {"no movement known", [](UiRig&) {}, false, true, false},
      {"a pending facing order", [&](UiRig& rig) { (void)rig.ui.send({ship(1), proto::command::Facing{east}}, rig.in()); },
       false, true, true},
      {"a standing facing", stand(proto::movement::Holding{}, east), false, true, true},
      {"a pending order clearing the facing skips the standing one",
       [&](UiRig& rig) {
         // Puts the standing facing in place first. The order that follows holds an empty facing,
         // which is not the same as no pending order: falling through to the standing one would
         // give true.
         stand(proto::movement::Holding{}, east)(rig);
         (void)rig.ui.send({ship(1), proto::command::Facing{std::nullopt}}, rig.in());
       },
       false, true, false},
      {"holding with an arrival facing",
       [&](UiRig& rig) {
         stand(proto::movement::Holding{}, std::nullopt)(rig);
         // The standing order has no facing here, so this arrival facing in the client's own watch
         // is all that holds the nose.
         rig.ui.watch.ships[ship(1)].end_facing = east;
       },
       false, true, true},
      {"holding without one", stand(proto::movement::Holding{}, std::nullopt), false, true, false},
      {"on a path heading for a waypoint without a facing", stand(path_with(std::nullopt, east), std::nullopt), false,
       true, false},
      {"on a path whose standing names that waypoint: the next one's facing",
       [&](UiRig& rig) {
         // The same path as in the row above; only turn differs. With it set to 1, the first
         // waypoint's id, the second waypoint's facing counts and the answer changes to true.
         stand(path_with(std::nullopt, east), std::nullopt)(rig);
         rig.h.c().ships.held(ship(1))->turn = 1;
       },
       false, true, true},
      {"in formation, steering flag set", stand(proto::movement::Formation{ship(4), proto::Slot{0, 0, 0}}, std::nullopt),
       false, true, false},
      {"in formation, steering flag clear", stand(proto::movement::Formation{ship(4), proto::Slot{0, 0, 0}}, std::nullopt),
       false, false, true},
      {"a station in formation", stand(proto::movement::Formation{ship(4), proto::Slot{0, 0, 0}}, std::nullopt), true,
       true, true},
      {"orbiting", stand(proto::movement::Approach{ship(10)}, std::nullopt), false, false, false},
  };
  for (const Case& c : cases) {
    // A new rig for each row, or the orders and watch entries of one row would decide the next.
    UiRig rig{weapons_match()};
    c.set_up(rig);
    // Read after set_up, so that the row's changes are in it.
    const auto seen = *rig.h.c().ships.seen(ship(1), rig.h.c().viewer);
    EXPECT_EQ(weapons::state::holds_nose(rig.ui, seen, c.station, c.steering_flag, rig.view), c.holds) << c.what;
  }
}

// The rig with Frigate 1 drawn at the origin and Frigate 2 the given grid steps along +x, both
// level; the frigate's body has one laser cone along +x (turned by `cone_turn`).
struct DrawnRig : UiRig {
  // The default half-angle of 4 radians is more than π, the widest angle a target can be off the
  // axis, so tests that keep it do not turn on the cone. The default cone_turn is the quaternion
  // of no rotation.
  explicit DrawnRig(int steps_apart, float half_angle = 4.0f,
                    vey_shader_common::vec4 cone_turn = vey_shader_common::vec4(0.0f, 0.0f, 0.0f, 1.0f))
      : UiRig(weapons_match()) {
    draw(1, proto::GridPos{0, 0, 0});
    draw(10, proto::GridPos{steps_apart, 0, 0});
    // Copies the fixture's body, so that the added cone belongs to this rig alone.
    auto body = std::make_shared<vey_asset::body::BodyFile>(*picture::testing::body());
    body->laser_cones.push_back({vey_asset::body::MountFrame{vey_shader_common::vec3(0.0f, 0.0f, 0.0f), cone_turn}, half_angle});
    h.tables.bodies[picture::testing::asset("frigate")] = body;
  }
  // Looks ship 1 up again on each call, so changes made to the rig between calls show. The result
  // is empty when the lasers have no target.
  std::optional<std::pair<proto::ShipId, LaserState>> lasers(RenderTime time = {20, 0.0f}) {
    return laser_state(ui, *h.c().ships.seen(ship(1), h.c().viewer), view, time);
  }
};

TEST(WeaponWords, ALockBeingMadeWaitsEvenOutOfRangeAndAnOldShotFires) {
  DrawnRig rig(5000 * 128);  // the lasers reach 3 km
  EXPECT_FALSE(rig.lasers().has_value()) << "no target";
  rig.stands(1, 10);
  // The lock is done at tick 60 and the time is tick 20: 40 ticks at 20 a second leave 2 s. The
  // target at 5 km is also beyond the reach, yet the wait for the lock is what shows.
  rig.lock(1, 10, 10, 60);
  EXPECT_EQ(rig.lasers(), (std::pair{ship(10), LaserState{laser::WaitingForLock{2s}}}));
  // Without a finishing tick the lock counts as made, so the distance now decides.
  rig.lock(1, 10, 61);
  EXPECT_EQ(rig.lasers(), (std::pair{ship(10), LaserState{laser::OutOfRange{5000.0f}}}));
  DrawnRig near(1000 * 128);
  // No lock is set up in this rig, and the lasers still reload and fire: only a lock in the making
  // holds them back.
  near.stands(1, 10);
  near.h.c().ships.held(ship(1))->last_beam = 5;  // reload 1 s: ready at tick 25
  // From tick 20.5 to tick 25 are 4.5 ticks of 50 ms, which is 225 ms.
  EXPECT_EQ(near.lasers({20, 0.5f}), (std::pair{ship(10), LaserState{laser::Reloading{225ms}}}));
  EXPECT_EQ(near.lasers({25, 0.0f}), (std::pair{ship(10), LaserState{laser::Firing{}}}));
  const auto seen = *near.h.c().ships.seen(ship(1), near.h.c().viewer);
  // laser_reload is the share of the reload still to go: 1 at the tick of the shot, 0 once the
  // lasers are ready.
  EXPECT_EQ(laser_reload(seen, near.view, {25, 0.0f}), 0.0f);
  EXPECT_EQ(laser_reload(seen, near.view, {5, 0.0f}), 1.0f);
  // Adding the 20 ticks of reload to this goes past the largest tick. A sum stopped at the largest
  // tick would show the lasers as reloading for ever.
  near.h.c().ships.held(ship(1))->last_beam = std::numeric_limits<proto::Tick>::max() - 3;
  EXPECT_EQ(near.lasers(), (std::pair{ship(10), LaserState{laser::Firing{}}})) << "an overflowing sum fires";
  EXPECT_EQ(laser_reload(seen, near.view, {25, 0.0f}), 0.0f);
}

TEST(WeaponWords, ATargetOutsideEveryConeIsBlockedByAHeldFacingElseTurnedTo) {
  // The one cone looks back along -x (half a turn about y), 30° wide.
  DrawnRig rig(1000 * 128, 0.5235988f, vey_shader_common::vec4(0.0f, 1.0f, 0.0f, 0.0f));
  rig.stands(1, 10);
  // The target lies along +x, 180° from the cone's axis, but nothing holds the nose, so the ship
  // may turn to bring the cone round.
  EXPECT_EQ(rig.lasers(), (std::pair{ship(10), LaserState{laser::TurningToTarget{}}}));
  (void)rig.ui.send({ship(1), proto::command::Facing{proto::Facing{proto::aim::Ship{ship(11)}, std::nullopt}}}, rig.in());
  // The facing order just sent is still pending, and that is enough to hold the nose; nothing else
  // has changed.
  EXPECT_EQ(rig.lasers(), (std::pair{ship(10), LaserState{laser::BlockedByHeading{}}}));
  // The same distance and width with the cone not turned: the target is on its axis.
  DrawnRig ahead(1000 * 128, 0.5235988f);
  ahead.stands(1, 10);
  EXPECT_EQ(ahead.lasers(), (std::pair{ship(10), LaserState{laser::Firing{}}})) << "the cone sees it";
}

// Takes one ship through the missile states in turn: no launch seen, a lock in the making, a salvo
// leaving, the reload, and ready again.
TEST(WeaponWords, TheMissilesLineCountsDownFromTheRunsFirstLaunch) {
  UiRig rig{weapons_match()};
  rig.stands(1, std::nullopt, 10);
  rig.magazine(1, 6);
  const auto line = [&](RenderTime time) {
    return *missiles_line(rig.ui, *rig.h.c().ships.seen(ship(1), rig.h.c().viewer), rig.view, time);
  };
  // 6 is what the magazine holds and 7 the full salvo, which is not cut down to the missiles left.
  EXPECT_EQ(line({20, 0.0f}), (MissilesLine{ship(10), missiles::NoStateKnown{}, 6, 7})) << "no launch seen";
  rig.lock(1, 10, 10, 40);
  EXPECT_EQ(line({20, 0.0f}).state, (decltype(MissilesLine::state){MissilesState{missiles::WaitingForLock{}}}));
  rig.lock(1, 10, 41);
  // Four missiles two ticks apart from tick 16: the last leaves at 22. Reload 5 s: next at 116.
  ASSERT_TRUE(rig.h.apply({{16, picture::testing::launch(ship(1), 500, 4, ship(10), 16, 2)}}, 20));
  EXPECT_EQ(line({20, 0.0f}).state, (decltype(MissilesLine::state){MissilesState{missiles::Firing{}}}));
  // The reload runs from the first launch at tick 16: 16 + 100 = 116, and 94 ticks from tick 22
  // are 4.7 s. Counted from the last launch it would be 5 s.
  EXPECT_EQ(line({22, 0.0f}).state, (decltype(MissilesLine::state){MissilesState{missiles::Next{4700ms}}}));
  // Tick 120 is past 116, and the wait stops at zero instead of going negative.
  EXPECT_EQ(line({120, 0.0f}).state, (decltype(MissilesLine::state){MissilesState{missiles::Next{0ns}}}));
  // A salvo size set in the client's watch takes the place of the full salvo.
  rig.ui.watch.ships[ship(1)].salvo = 3;
  EXPECT_EQ(line({120, 0.0f}).salvo, 3);

  UiRig corvette{weapons_match()};
  EXPECT_FALSE(missiles_line(corvette.ui, *corvette.h.c().ships.seen(ship(2), corvette.h.c().viewer), corvette.view,
                             {20, 0.0f})
                   .has_value())
      << "no launcher";
}

TEST(WeaponWords, ALastMissileTickPastTheLargestTickKnowsNoState) {
  UiRig rig{weapons_match()};
  rig.stands(1, std::nullopt, 10);
  rig.lock(1, 10, 10);
  // Four missiles five ticks apart put the last one 15 ticks after the first, 5 past the largest
  // tick.
  const proto::Tick late = std::numeric_limits<proto::Tick>::max() - 10;
  ASSERT_TRUE(rig.h.apply({{20, picture::testing::launch(ship(1), 500, 4, ship(10), late, 5)}}, 20));
  const auto line = *missiles_line(rig.ui, *rig.h.c().ships.seen(ship(1), rig.h.c().viewer), rig.view, {20, 0.0f});
  EXPECT_EQ(line.state, (decltype(MissilesLine::state){missiles::NoStateKnown{}}))
      << "the saturated last launch would read as firing for ever";
}

TEST(WeaponWords, TheReachIsTheFlightOfOneMissileLaunchedAsTheBodysCellLaunchesIt) {
  UiRig rig{weapons_match()};
  const proto::ShipClass& frigate = *rig.h.c().classes.find(proto::ClassId{0});
  const auto body = picture::testing::body();
  const auto reach = weapons::reach::reach_m(frigate, *body, 100);
  ASSERT_TRUE(reach.has_value());
  EXPECT_EQ(weapons::reach::reach_m(frigate, *body, 100), reach) << "the same every time";

  // The same missile through the body's own cell launch (as the picture's flights start), flown
  // at a still target on the aim point for the flight's life.
  namespace sc = vey_shader_common;
  // A block of one missile id, launched at tick 0 along +x.
  const proto::Launch record{ship(1), *proto::MissileIdBlock::make(1, 1), ship(10), 0, 0, 0,
                             *proto::Direction::of(1.0f, 0.0f, 0.0f), false};
  const auto cell = body->cell_launch(record, 0);
  ASSERT_TRUE(cell.has_value());
  sc::MotionSegment still{};
  // A zeroed segment has a zero quaternion, which is no rotation at all, so the level orientation
  // is set by hand.
  still.orientation = *sc::Orientation::round(sc::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  const sc::MissileFlight& flight = frigate.launcher->flight;
  // The 100 is the same budget that reach_m was given above; the two flights are comparable only
  // while they match.
  auto launched = cell->launch(0, still, flight, 100.0f);
  ASSERT_TRUE(launched.has_value());
  sc::MissileState missile = launched->first;
  // Kept before the flight, because guide moves the missile in place.
  const sc::GridPos start = missile.position;
  sc::MotionSegment aim = still;
  // The aim point is measured from where the missile starts, not from the ship's centre.
  aim.position = *start.moved(sc::vec3(weapons::reach::aim_distance_m(flight), 0.0f, 0.0f));
  const std::optional<sc::TargetMotion> target = sc::TargetMotion{0, aim};
  const std::optional<sc::LaunchState> launcher = launched->second;
  // The launch is tick 0, so guiding begins at 1 and ends at the lifetime or the missile's own
  // expiry, whichever comes first.
  for (std::uint32_t k = 1; k <= sc::ticks_of(flight.lifetime_s) && k <= missile.expiry_tick; ++k) {
    ASSERT_FALSE(sc::guide(missile, flight, target, launcher, k)) << k;
  }
  // Each coordinate becomes a double before the subtraction, so the difference cannot overflow an
  // integer; 128 grid steps make a metre.
  const double dx = (double(missile.position.x) - start.x) / 128.0;
  const double dy = (double(missile.position.y) - start.y) / 128.0;
  const double dz = (double(missile.position.z) - start.z) / 128.0;
  // Wants the very same float, so both flights must take the same steps; the length is narrowed to
  // float once, at the end.
  EXPECT_EQ(*reach, static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz)));
  EXPECT_GT(*reach, 0.0f);
  EXPECT_LT(*reach, weapons::reach::aim_distance_m(flight)) << "it never reaches the aim point";
  EXPECT_LE(*weapons::reach::reach_m(frigate, *body, 0), *reach) << "no budget flies no further";

  // The reach is empty, not zero, when the class has no launcher or the body has no launch cells.
  EXPECT_FALSE(weapons::reach::reach_m(*rig.h.c().classes.find(proto::ClassId{1}), *body, 100).has_value())
      << "a class without a launcher";
  EXPECT_FALSE(weapons::reach::reach_m(frigate, *picture::testing::body(false), 100).has_value()) << "no launch cells";
}

}  // namespace
}  // namespace vey_client::play::ui
