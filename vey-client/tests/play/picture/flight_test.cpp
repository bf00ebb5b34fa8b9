// A salvo member's launch: which members exist, and why a launch can't be computed.
#include "vey-client/src/play/picture/flight.hpp"

#include <gtest/gtest.h>

#include "vey-client/src/play/picture/kept.hpp"
#include "vey-client/tests/support/picture/fixture.hpp"

namespace vey_client::play::picture::flight {
namespace {

using testing::launch;
using testing::ship;

// A launcher whose kept motion starts at tick 100. The context holds pointers into this object, so
// the object must outlive it, and a later change to `kept` shows in the next launch_state call.
struct Launching {
  vey_protocol::ShownClasses classes = testing::shown_classes();
  BodyFiles bodies = testing::bodies();
  KeptSecond kept;
  Launching() { kept.push(ship(1), ShipMotion{100, testing::segment(0, 0, 0, 640)}); }
  [[nodiscard]] FlightContext context() const { return FlightContext{&classes, &bodies, &kept}; }
};

// Member 2 of a salvo that starts with missile 50 at tick 110, interval 4, gets id 50 + 2 = 52 and
// tick 110 + 2 × 4 = 118. A launch given no fuel figure gets kUnlimitedFuel.
TEST(LaunchState, AMemberLeavesFromItsCellAtItsTickWithTheClassesFlight) {
  const Launching l;
  const auto salvo = testing::salvo(launch(ship(1), 50, 3, ship(2), 110, 4, 300), 105);
  const auto launched = launch_state(salvo, 2, l.context());
  ASSERT_TRUE(launched && *launched);
  EXPECT_EQ((*launched)->id, testing::missile(52));
  EXPECT_EQ((*launched)->tick, 118u);
  EXPECT_EQ((*launched)->missile.launch_tick, 118u);
  EXPECT_EQ((*launched)->missile.fuel, 300.0f);
  const auto unfuelled = launch_state(testing::salvo(launch(ship(1), 50, 3, ship(2), 110, 4), 105), 0, l.context());
  EXPECT_EQ((*unfuelled)->missile.fuel, kUnlimitedFuel);
}

// A member that doesn't launch is a successful result holding nullopt, not an Unflown reason,
// which is why the outer result is dereferenced first.
TEST(LaunchState, MembersPastTheCountTheVolleysRoomOrTheLaunchersEndDoNotLaunch) {
  Launching l;
  // Interval 0 puts each member at tick 110, so only the bound on members can rule one out.
  const auto huge = testing::salvo(launch(ship(1), 1, 0xFFFF'FFFF, ship(2), 110, 0), 105);
  EXPECT_TRUE(*launch_state(huge, kMaxSalvoMembers - 1, l.context()));
  EXPECT_EQ(*launch_state(huge, kMaxSalvoMembers, l.context()), std::nullopt);
  EXPECT_EQ(members(huge.chain->launch), kMaxSalvoMembers);
  const auto three = testing::salvo(launch(ship(1), 50, 3, ship(2), 110, 4), 105);
  EXPECT_EQ(*launch_state(three, 3, l.context()), std::nullopt);
  // A tick that would overflow names no member.
  const auto late = launch(ship(1), 50, 3, ship(2), ~Tick{0} - 4, 4).launch;
  // Member 1 lands exactly on the largest tick, (max − 4) + 4, which still counts; member 2 would
  // need max + 4, which wraps round to 3.
  EXPECT_EQ(member_tick(late, 1), ~Tick{0});
  EXPECT_EQ(member_tick(late, 2), std::nullopt);

  l.kept.end(ship(1), KeptEnd{KeptEnd::Kind::LeftPicture, 113}, std::nullopt);
  EXPECT_TRUE(*launch_state(three, 0, l.context()));         // leaves at 110, before the end
  EXPECT_EQ(*launch_state(three, 1, l.context()), std::nullopt);  // leaves at 114
}

TEST(LaunchState, EachMissingPieceHasItsReason) {
  const Launching l;
  const auto salvo = testing::salvo(launch(ship(1), 50, 3, ship(2), 110, 4), 105);
  // Two ways to the same reason: class 1 is known but has no launcher, class 7 stands for an
  // unknown one.
  Salvo station = salvo;
  station.class_id = ClassId{1};
  Salvo unknown_class = salvo;
  unknown_class.class_id = ClassId{7};
  EXPECT_EQ(launch_state(station, 0, l.context()), std::unexpected(Unflown::NoFlight));
  EXPECT_EQ(launch_state(unknown_class, 0, l.context()), std::unexpected(Unflown::NoFlight));

  const BodyFiles no_cells = testing::bodies(false);
  const BodyFiles no_bodies;
  EXPECT_EQ(launch_state(salvo, 0, FlightContext{&l.classes, &no_cells, &l.kept}), std::unexpected(Unflown::NoCells));
  EXPECT_EQ(launch_state(salvo, 0, FlightContext{&l.classes, &no_bodies, &l.kept}), std::unexpected(Unflown::NoCells));

  // Ship 9 never had a motion pushed, so there is no place to launch from.
  const Salvo strangers = testing::salvo(launch(ship(9), 50, 3, ship(2), 110, 4), 105);
  EXPECT_EQ(launch_state(strangers, 0, l.context()), std::unexpected(Unflown::NoLauncher));

  // A launcher at the edge of the grid puts its missile off it.
  KeptSecond edge;
  // The motion starts one short of 2^30 at tick 100, and the launch comes ten ticks later, at 110.
  edge.push(ship(1), ShipMotion{100, testing::segment((1 << 30) - 1, 0, 0, 64 * 200)});
  EXPECT_EQ(launch_state(salvo, 0, FlightContext{&l.classes, &l.bodies, &edge}), std::unexpected(Unflown::OffGrid));
}

}  // namespace
}  // namespace vey_client::play::picture::flight
