// A caught-up missile handed to the renderer carries what its next steps read: flown on from the
// hand-over with the shared step, it is where the catch-up to the later tick puts it, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "vey-client/tests/play/picture/picture_fixture.hpp"

namespace vey_client::play::picture {
namespace {

using namespace testing;
namespace proto = vey_protocol;
namespace sc = vey_shader_common;

constexpr Tick kLaunch = 93;

// Ship 5 launches one missile at ship 6 at tick 93; the launch record is applied at render tick
// `now`. The launcher moves across the launch cell's direction (+x), so that the rise's burn in the
// launcher's frame differs from one along the missile's own velocity.
proto::ShipWhole moving_launcher() {
  const auto still = *sc::Orientation::round(sc::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  return proto::ShipWhole{ship(5), proto::WireMotion{20, proto::WireSegment{wire(0), {0, 0, 640}, std::nullopt,
                                                                             std::nullopt, std::nullopt, still}}};
}

struct LaunchedBy : Harness {
  explicit LaunchedBy(Tick now) {
    EXPECT_TRUE(apply({{20, appears(5, 1, proto::Team::Alpha)}, {20, moving_launcher()},
                       {20, appears(6, 2, proto::Team::Bravo)}, {20, whole(6, 20, 8000)},
                       {20, lobby_player(1, proto::seat::Playing{proto::Team::Alpha})}},
                      20));
    drain();
    EXPECT_TRUE(apply({{95, launch(ship(5), 100, 1, ship(6), kLaunch, 5)}}, now));
    for (const SceneChange& change : drain()) {
      if (const auto* f = std::get_if<scene::VolleyFlying>(&change)) flying = f->flying;
    }
    EXPECT_TRUE(flying.has_value()) << "the missile is handed over at " << now;
  }
  std::optional<scene::Flying> flying;
};

bool same_state(const sc::MissileState& a, const sc::MissileState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The flight of the test classes' launcher: rise 10 ticks, boost 40.
sc::MissileFlight test_flight() { return std::bit_cast<sc::MissileFlight>(proto::testing::FlightSpec{}.values); }

TEST(HandOver, AYoungMissileFlownOnFromItsHandOverMatchesALaterCatchUp) {
  LaunchedBy early(96);
  LaunchedBy later(101);
  ASSERT_TRUE(early.flying && later.flying);
  ASSERT_TRUE(early.flying->launcher.has_value()) << "inside the guidance window the launcher's state goes along";

  // Still rising: the burn follows the velocity relative to the launcher's frame, and the target
  // is not aimed at yet (any target will do).
  const std::optional<sc::TargetMotion> target = sc::TargetMotion{20, segment(8000, 0, 0)};
  const auto fly_on = [&](std::optional<sc::LaunchState> launcher) {
    sc::MissileState state = early.flying->state;
    for (std::uint32_t tick = 97; tick <= 101; ++tick) EXPECT_FALSE(sc::guide(state, test_flight(), target, launcher, tick));
    return state;
  };
  EXPECT_TRUE(same_state(fly_on(early.flying->launcher), later.flying->state));
  EXPECT_FALSE(same_state(fly_on(std::nullopt), later.flying->state))
      << "the fixture's launcher moves across the launch, so a step without its state flies elsewhere";
}

TEST(HandOver, TheLauncherStateGoesAlongOnlyWhileTheNextStepReadsIt) {
  // The window is rise and boost, 50 ticks: the step to tick 143 is the last to read it.
  EXPECT_TRUE(LaunchedBy(kLaunch + 49).flying->launcher.has_value());
  EXPECT_FALSE(LaunchedBy(kLaunch + 50).flying->launcher.has_value());
}

}  // namespace
}  // namespace vey_client::play::picture
