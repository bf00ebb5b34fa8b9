// The real program through its screens against the stand-in spoke: the main menu's name and
// Return, the lobby's automatic side, a side and a fleet picked with the pointer, ready with R,
// the match and its end screen, and the leave button. A 1600 × 1000 screen and window: without a
// window manager the window keeps the size it is given, and the lobby is 880 points wide.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>

#include "vey-client/src/play/play.hpp"
#include "vey-client/src/play/screens/acts.hpp"
#include "vey-client/src/play/show.hpp"
#include "vey-client/tests/e2e/run_fixture.hpp"
#include "vey-transport/src/noise/handshake.hpp"

namespace vey_client::e2e {
namespace {

namespace action = proto::lobby_action;

// The screen as a PNG in VEY_SCREENSHOT_DIR, when it is set, for a person to look at.
void keep_screenshot(const ProgramRun& run, const std::string& name) {
  const char* dir = std::getenv("VEY_SCREENSHOT_DIR");
  if (dir == nullptr) return;
  const std::string command = "xwd -silent -id " + run.window() + " | convert xwd:- 'png:" +
                              std::string(dir) + "/" + name + ".png'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

void click(const ProgramRun& run, int x, int y) {
  const std::string command = "xdotool mousemove --window " + run.window() + " " + std::to_string(x) + " " +
                              std::to_string(y) + " click 1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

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
  ProgramRun run({}, std::nullopt, true, /*bare_entry=*/false, "1600x1000x24");
  ASSERT_TRUE(run.ready()) << run.program().err();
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
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  keep_screenshot(run, "lobby-bravo");

  click(run, 570, 429);  // "join Alpha" at the Alpha panel's foot
  ASSERT_TRUE(run.await([&] { return of_kind(run.spoke().state().actions, 0).size() == 2; })) << run.log();
  EXPECT_EQ(std::get<action::ChooseTeam>(of_kind(run.spoke().state().actions, 0)[1]).team, proto::Team::Alpha);

  for (int i = 0; i < 4; ++i) click(run, 868, 606);  // "+" of the frigate: three fit the budget
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  keep_screenshot(run, "lobby-fleet");
  EXPECT_EQ(of_kind(run.spoke().state().actions, 1).size(), 3u);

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
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  keep_screenshot(run, "end");
  ASSERT_TRUE(run.await([&] { return run.spoke().state().phase == MatchPhase::Over; })) << run.log();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  keep_screenshot(run, "after-match");

  click(run, 60, 32);  // "✕ leave"
  ASSERT_TRUE(run.await([&] {
    const auto datagrams = run.spoke().spoke().client_datagrams();
    return std::ranges::any_of(datagrams, [](const auto& d) { return d.counter == vey_transport::noise::kGoodbyeCounter; });
  })) << run.log();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  keep_screenshot(run, "menu-after-leave");
  ASSERT_EQ(::kill(run.program().pid(), SIGTERM), 0);
  EXPECT_EQ(run.program().wait(), 0);
}

}  // namespace
}  // namespace vey_client::e2e
