// The real program locking an enemy and firing at it in a held fight against the stand-in spoke,
// on a 960 × 540 screen: a click selects the second frigate, a click on the enemy picks it, R locks
// it, Z opens the lasers, X fires a salvo, and Z and X again cease both. The spoke answers each
// order as a server would; the test reads the orders and records it decoded and sent, and the lock
// card the program draws under the top bar: its red ring, and its line of weapons engaged on the
// target ("◆ LAS MSL"), which grows by a word for each weapon and shrinks back once both cease.
// Every wait is on the picture or on the spoke's records.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/tests/e2e/held_screen.hpp"
#include "vey-client/tests/e2e/run_fixture.hpp"
#include "vey-client/tests/e2e/window_shot.hpp"

namespace vey_client::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Where the lock card's ring shows: centred under the top bar.
constexpr Rect kCardRow{330, 30, 300, 130};

// The lock card's red ring (27 px out from its centre), if one shows: a thin antialiased stroke
// whose pixels of the full red lie up to 5 apart.
std::optional<Box> lock_ring(const Shot& shot) {
  for (const Box& b : colour_boxes(shot, kCardRow, PixelIs::near(kEnemyRed, 30), 6, 30)) {
    if (b.x1 - b.x0 >= 50 && b.x1 - b.x0 <= 58 && b.y1 - b.y0 >= 50 && b.y1 - b.y0 <= 58) return b;
  }
  return std::nullopt;
}

// How wide the card's weapons line is, in pixels, 63 px under the ring's centre: white words,
// centred, inside the card's outline (38 px either side of the centre); 0 when it is empty.
int weapons_line(const Shot& shot, const Box& ring) {
  const auto words = colour_boxes(shot, {ring.cx() - 37, ring.cy() + 55, 75, 16}, PixelIs::bright(120), 8, 3);
  if (words.empty()) return 0;
  const auto left = std::ranges::min(words, {}, &Box::x0).x0;
  const auto right = std::ranges::max(words, {}, &Box::x1).x1;
  return right - left + 1;
}

proto::ShipId ship(std::uint64_t id) { return *proto::ShipId::make(id); }

TEST_F(EndToEnd, AFrigateLocksAnEnemyFiresLasersAndASalvoAndCeasesAsTheLockCardShows) {
  ProgramRun run({.held_match = true, .fight = true}, std::nullopt, true, /*bare_entry=*/true,
                 std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24");
  ASSERT_TRUE(run.ready()) << run.program().err();
  ASSERT_NO_FATAL_FAILURE(join_held_match(run));

  const HeldStart held = held_marks(run, "fight-start");
  const Shot& start = held.shot;
  ASSERT_EQ(held.own.size(), 2u) << "no two own marks in " << start.png;
  ASSERT_EQ(held.enemies.size(), 1u) << start.png;
  const Box second = held.own[1];
  const Box enemy = held.enemies[0];
  EXPECT_FALSE(lock_ring(start)) << start.png;

  const proto::ShipId own = ship(kFirstShip + 2);
  const proto::ShipId target = ship(kEnemyShip);
  const auto orders_reach = [&](std::size_t n) {
    return run.await([&] { return run.spoke().state().answers.size() >= n; });
  };

  // Select the frigate, pick the enemy, lock it: the spoke holds the lock at once.
  xtest("mousemove " + std::to_string(second.cx()) + " " + std::to_string(second.cy()) + " click 1");
  xtest("mousemove " + std::to_string(enemy.cx()) + " " + std::to_string(enemy.cy()) + " click 1");
  (void)shoot(run, "fight-picked");
  xtest("key r");
  ASSERT_TRUE(orders_reach(1)) << run.log();
  const auto [locked, ring_shown] = await_shot(run, "fight-locked", [](const Shot& s) { return lock_ring(s).has_value(); });
  ASSERT_TRUE(ring_shown) << locked.png;
  const Box ring = *lock_ring(locked);
  const int active_only = weapons_line(locked, ring);
  EXPECT_GT(active_only, 0) << "the active mark, \"◆\", alone: " << locked.png;

  // Lasers, then a full salvo, on the active target.
  xtest("key z");
  ASSERT_TRUE(orders_reach(2)) << run.log();
  const auto [lasers, lasers_shown] =
      await_shot(run, "fight-lasers", [&](const Shot& s) { return weapons_line(s, ring) > active_only + 10; });
  EXPECT_TRUE(lasers_shown) << lasers.png;
  const int with_lasers = weapons_line(lasers, ring);
  xtest("key x");
  ASSERT_TRUE(orders_reach(3)) << run.log();
  const auto [both, both_shown] =
      await_shot(run, "fight-both", [&](const Shot& s) { return weapons_line(s, ring) > with_lasers + 10; });
  EXPECT_TRUE(both_shown) << both.png;

  // The same keys again cease each weapon; the line is the active mark's alone again.
  xtest("key z");
  ASSERT_TRUE(orders_reach(4)) << run.log();
  xtest("key x");
  ASSERT_TRUE(orders_reach(5)) << run.log();
  const auto [ceased, ceased_shown] =
      await_shot(run, "fight-ceased", [&](const Shot& s) { return weapons_line(s, ring) <= active_only + 2; });
  EXPECT_TRUE(ceased_shown) << ceased.png;
  EXPECT_TRUE(lock_ring(ceased).has_value()) << "the lock outlives the fire: " << ceased.png;

  const std::vector<proto::Order> sent = run.spoke().orders();
  const std::vector<proto::Order> expected{
      {own, proto::command::Lock{target}},
      {own, proto::command::Laser{target}},
      {own, proto::command::Missiles{proto::MissileEngagement{target, std::nullopt}}},
      {own, proto::command::Laser{std::nullopt}},
      {own, proto::command::Missiles{std::nullopt}},
  };
  EXPECT_EQ(sent, expected);
  const GameState state = run.spoke().state();
  ASSERT_EQ(state.answers.size(), 5u);
  const auto* standing = std::get_if<proto::StandingOrders>(&state.answers[2].outcome);
  ASSERT_NE(standing, nullptr);
  EXPECT_EQ(standing->laser, target);
  EXPECT_EQ(standing->missiles, (proto::MissileEngagement{target, std::nullopt}));
  ASSERT_EQ(state.fire.size(), 3u);
  const auto* lock = std::get_if<proto::LockChange>(&state.fire[0]);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(*lock, (proto::LockChange{own, target, proto::lock_state::Held{}}));
  const auto* beam = std::get_if<proto::BeamShot>(&state.fire[1]);
  ASSERT_NE(beam, nullptr);
  EXPECT_EQ(*beam, (proto::BeamShot{proto::MountRef{own, 0}, target, false}));
  const auto* launch = std::get_if<proto::LaunchChain>(&state.fire[2]);
  ASSERT_NE(launch, nullptr);
  EXPECT_EQ(launch->launch.ship, own);
  EXPECT_EQ(launch->launch.target, target);
  EXPECT_EQ(launch->launch.missiles.first().value(), kFirstMissile);
  EXPECT_EQ(launch->launch.missiles.count(), kSalvoCap);

  ASSERT_EQ(::kill(run.program().pid(), SIGTERM), 0);
  EXPECT_EQ(run.program().wait(), 0);
  EXPECT_EQ(run.program().err(), "");
  EXPECT_THAT(run.log(), Not(HasSubstr("Validation")));
  EXPECT_TRUE(run.events(play::ui::kOrderNotSent).empty()) << run.log();
}

}  // namespace
}  // namespace vey_client::e2e
