// The real program through its screens against the stand-in spoke: the main menu's name and
// Return, the lobby's automatic side, a side and a fleet picked with the pointer, ready with R,
// the match and its end screen, and the leave button. A 1600 × 1000 screen and window: without a
// window manager the window keeps the size it is given, and the lobby is 880 points wide.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "vey-client/src/play/play.hpp"
#include "vey-client/src/play/screens/acts.hpp"
#include "vey-client/src/play/show.hpp"
#include "vey-client/tests/e2e/run_fixture.hpp"
#include "vey-client/tests/e2e/screen_probe.hpp"
#include "vey-transport/src/noise/handshake.hpp"

namespace vey_client::e2e {
namespace {

namespace action = proto::lobby_action;

std::vector<proto::LobbyAction> of_kind(const std::vector<proto::LobbyAction>& actions, std::size_t index) {
  std::vector<proto::LobbyAction> out;
  for (const auto& a : actions) {
    if (a.index() == index) out.push_back(a);
  }
  return out;
}

class ThroughTheScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
  }
};

TEST_F(ThroughTheScreens, TheMenuJoinsTheLobbyPicksSideAndFleetAndReadiesForTheMatch) {
  ProgramRun run({.hold_end = true}, std::nullopt, true, /*bare_entry=*/false, "1600x1000x24");
  ASSERT_TRUE(run.ready()) << run.program().err();
  // The window opens centred at 800 × 600: to the screen's corner, then the screen's size.
  ASSERT_EQ(std::system(("xdotool windowmove --sync " + run.window() + " 0 0").c_str()), 0);
  ASSERT_EQ(std::system(("xdotool windowsize --sync " + run.window() + " 1600 1000").c_str()), 0);
  run.type_name("Vega");
  ASSERT_TRUE(run.await([&] { return !run.events(play::kMenuAsked).empty(); })) << run.log();
  EXPECT_EQ(run.events(play::kMenuAsked).front().value("asked", ""), "Waiting");
  ASSERT_TRUE(run.await([&] { return !run.events(vey_client::play::kWelcomeOpened).empty(); })) << run.log();
  EXPECT_EQ(run.spoke().state().names, std::vector<std::string>{"Vega"});

  // The automatic side: Bravo, where fewer sit (or as many).
  ASSERT_TRUE(run.await([&] { return !run.spoke().state().actions.empty(); })) << run.log();
  const auto first = run.spoke().state().actions.front();
  ASSERT_TRUE(std::holds_alternative<action::ChooseTeam>(first));
  EXPECT_EQ(std::get<action::ChooseTeam>(first).team, proto::Team::Bravo);
  // "YOUR SIDE" in the own blue at the Bravo panel's foot, once the spoke's lobby shows the side.
  EXPECT_TRUE(await_colour(run, "lobby-bravo", {930, 412, 140, 34}, {120, 184, 255}).second);

  click(run, 570, 429);  // "join Alpha" at the Alpha panel's foot
  ASSERT_TRUE(run.await([&] { return of_kind(run.spoke().state().actions, 0).size() == 2; })) << run.log();
  EXPECT_EQ(std::get<action::ChooseTeam>(of_kind(run.spoke().state().actions, 0)[1]).team, proto::Team::Alpha);

  // "YOUR SIDE" moved to Alpha; every player has a side, so the fleet panel sits right under the teams.
  ASSERT_TRUE(await_colour(run, "lobby-alpha", {470, 412, 140, 34}, {120, 184, 255}).second);
  for (int i = 0; i < 3; ++i) click(run, 868, 606);  // "+" of the frigate: three fit the budget
  // The spoke takes all three.
  ASSERT_TRUE(run.await([&] { return of_kind(run.spoke().state().actions, 1).size() == 3; })) << run.log();
  // The fourth is refused, and its tip, outlined in alarm red, hangs 6 points under the "+" for 2 s
  // after each refused click: a loaded machine can take longer than that to take one screenshot, so
  // click again until one catches it.
  bool tip = false;
  while (!tip && !run.ended()) {
    click(run, 868, 606);
    tip = has_colour(screenshot(run, "lobby-fleet"), 740, 622, 260, 40, {255, 90, 74});
  }
  EXPECT_TRUE(tip);
  const auto fleets = of_kind(run.spoke().state().actions, 1);
  ASSERT_EQ(fleets.size(), 3u);
  for (std::size_t i = 0; i < fleets.size(); ++i) {
    const auto& sent = std::get<action::ChooseFleet>(fleets[i]).fleet.iter();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second.value(), i + 1) << "each click builds on the last";
  }

  ASSERT_EQ(std::system(("xdotool key --window " + run.window() + " r").c_str()), 0);
  ASSERT_TRUE(run.await([&] {
    if (run.spoke().state().matches >= 1) return true;
    // Ready refuses while the battle's graphics are prepared: press again.
    (void)std::system(("xdotool key --window " + run.window() + " r").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return false;
  })) << run.log();
  EXPECT_FALSE(of_kind(run.spoke().state().actions, 2).empty());
  // The match runs, ends with its end screen, and the lobby returns.
  ASSERT_TRUE(run.await([&] { return run.spoke().state().phase == MatchPhase::Ended; })) << run.log();
  // The viewer's row in the left table, outlined in the own blue; the spoke holds the end until seen.
  EXPECT_TRUE(await_colour(run, "end", {268, 290, 504, 40}, {120, 184, 255}).second);
  run.spoke().release_end();
  ASSERT_TRUE(run.await([&] { return run.spoke().state().phase == MatchPhase::Over; })) << run.log();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  (void)screenshot(run, "after-match");
  // Back in the lobby, R readies again (once the graphics are ready).
  ASSERT_TRUE(run.await([&] {
    if (run.spoke().state().ready_after_match >= 1) return true;
    (void)std::system(("xdotool key --window " + run.window() + " r").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return false;
  })) << run.log();

  click(run, 60, 32);  // "✕ leave"
  ASSERT_TRUE(run.await([&] {
    const auto datagrams = run.spoke().spoke().client_datagrams();
    return std::ranges::any_of(datagrams, [](const auto& d) { return d.counter == vey_transport::noise::kGoodbyeCounter; });
  })) << run.log();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  (void)screenshot(run, "menu-after-leave");
  ASSERT_EQ(::kill(run.program().pid(), SIGTERM), 0);
  EXPECT_EQ(run.program().wait(), 0);
}

}  // namespace
}  // namespace vey_client::e2e
