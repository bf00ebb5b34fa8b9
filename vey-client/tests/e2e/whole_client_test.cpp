// The whole client as a player drives it, against the stand-in spoke on 127.0.0.1: the settings
// overlay (a key rebound, a toggle, the graphics level, the window mode: the settings file checked
// by Python's tomllib), the credits, a name and Return into the lobby (side, fleet, ready), the
// match with its controls sheet showing the new key, the game menu over it, the graphics popup,
// the feedback form (a note sent and read back from the data folder) with its link (a stand-in
// opener records its arguments) and leave twice; back on the main
// menu a second join to a match's end screen and the lobby, and "quit". A second run quits by the
// game menu's "quit game" twice. A 1600 × 1000 screen and window, as the screens' run has it.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "vey-client/src/play/play.hpp"
#include "vey-client/src/play/screens/acts.hpp"
#include "vey-client/tests/e2e/run_fixture.hpp"
#include "vey-client/tests/e2e/screen_probe.hpp"
#include "vey-common/src/failure_report/dir.hpp"
#include "vey-transport/src/noise/handshake.hpp"

namespace vey_client::e2e {
namespace {

using namespace std::chrono_literals;
namespace action = proto::lobby_action;

// A stand-in for the system opener, first on the program's PATH: it writes its arguments, one a
// line, beside itself.
struct FakeOpener {
  fs::path dir = scratch() / ("opener-" + std::to_string(::getpid()));
  std::optional<vey_common::testing::EnvironmentVariable> path;

  FakeOpener() {
    fs::create_directories(dir);
    const fs::path script = dir / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir / "argv").string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    const char* old = std::getenv("PATH");
    path.emplace("PATH", dir.string() + ":" + (old != nullptr ? old : "/usr/bin:/bin"));
  }
  [[nodiscard]] std::string argv() const { return read_file(dir / "argv"); }
};

// One notch of the wheel down over (x, y).
void wheel_down(const ProgramRun& run, int x, int y) {
  const std::string command = "xdotool mousemove --window " + run.window() + " " + std::to_string(x) + " " +
                              std::to_string(y) + " click 5";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::this_thread::sleep_for(100ms);
}

// How many goodbyes the spoke received.
std::ptrdiff_t goodbyes(ProgramRun& run) {
  const auto datagrams = run.spoke().spoke().client_datagrams();
  return std::ranges::count_if(datagrams, [](const auto& d) { return d.counter == vey_transport::noise::kGoodbyeCounter; });
}

// Clicks (x, y), a game-menu choice that takes a second click, until `done` (what the second click
// does). The first click arms the choice for 3 s of the program's clock; a frame slower than that
// (a loaded machine) lets the armed label lapse before it is drawn, and the next click arms again
// rather than acts, so the clicks go on until `done`. What holds at any frame rate: the first
// click alone does not do it. The armed label's look is the game menu's screen tests' to check.
void click_twice(ProgramRun& run, int x, int y, const std::function<bool()>& done) {
  click(run, x, y);
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(done()) << "one click only arms";
  ASSERT_TRUE(run.await([&] {
    if (done()) return true;
    click(run, x, y);
    std::this_thread::sleep_for(700ms);
    return false;
  })) << run.log();
}

// The main menu shows with its name field holding the keyboard (outlined in white).
bool menu_shows(ProgramRun& run, const std::string& name) {
  return await_colour(run, name, {150, 450, 300, 4}, {255, 255, 255}).second;
}

// The words' colour, and the one of a credited work's title.
constexpr std::array<int, 3> kWords{236, 239, 241};
constexpr std::array<int, 3> kWorkTitle{229, 232, 234};

// The controls sheet's rows of the Move column, at the screen's size: "W", "⇧W" and "⇧K", by the
// top of their glyphs.
constexpr int kMoveRowY = 127;
constexpr int kExtendRowY = 145;
constexpr int kStopRowY = 163;

// The shape of what the left of the Move column's key cell on the row from `y` holds, as a mask of
// its 4 × 9 pixels ('#' lit, '.' not): a shift mark ("⇧") in the same place draws the same mask,
// and a key alone another. Empty off the sheet's dark panel (the space behind it is lighter).
std::string key_start(const fs::path& image, int y) {
  const std::string text = shell_output("convert '" + image.string() + "' -crop 4x9+638+" + std::to_string(y) +
                                        " +repage -depth 8 txt:-");
  std::istringstream lines(text);
  std::string mask;
  int panel = 0;
  for (std::string line; std::getline(lines, line);) {
    const auto open = line.find(": (");
    if (open == std::string::npos) continue;
    std::array<int, 3> got{};
    if (std::sscanf(line.c_str() + open + 3, "%d,%d,%d", &got[0], &got[1], &got[2]) != 3) continue;
    mask += std::ranges::min(got) >= 70 ? '#' : '.';
    panel += std::ranges::max(got) <= 50 ? 1 : 0;
  }
  return panel >= 18 ? mask : std::string();
}

// The game menu shows: its opaque black panel around its heading.
bool game_menu_shows(ProgramRun& run, const std::string& name) {
  return await_colour(run, name, {660, 372, 120, 6}, {0, 0, 0}).second;
}

// Clicks the main menu's "quit" until the program has ended; frames on a loaded machine may come
// slowly, so one click could land before the menu shows.
void quit_from_the_menu(ProgramRun& run) {
  EXPECT_TRUE(run.await([&] {
    if (run.ended()) return true;
    click(run, 505, 609);
    std::this_thread::sleep_for(1s);
    return false;
  }));
}

// The window's size as the X server has it, "width x height".
std::string window_size(const ProgramRun& run) {
  const std::string out = shell_output("xdotool getwindowgeometry --shell " + run.window());
  const auto value = [&](std::string_view key) {
    const std::size_t at = out.find(std::string(key) + "=");
    if (at == std::string::npos) return std::string();
    const std::size_t from = at + key.size() + 1;
    return out.substr(from, out.find('\n', from) - from);
  };
  return value("WIDTH") + "x" + value("HEIGHT");
}

// The window at the screen's corner and of the screen's size: it opens at 1280 × 720, the size the
// full screen leaves it at without a window manager.
void fill_screen(const ProgramRun& run) {
  ASSERT_EQ(std::system(("xdotool windowmove --sync " + run.window() + " 0 0").c_str()), 0);
  ASSERT_EQ(std::system(("xdotool windowsize --sync " + run.window() + " 1600 1000").c_str()), 0);
  ASSERT_EQ(std::system(("xdotool windowfocus --sync " + run.window()).c_str()), 0);
  std::this_thread::sleep_for(2s);
}

// The settings file as Python's tomllib reads it, as JSON.
json python_settings(const ProgramRun& run) {
  const std::string out = shell_output(
      "/usr/bin/python3 -c 'import sys, json, tomllib; print(json.dumps(tomllib.load(open(sys.argv[1], \"rb\"))))' '" +
      (run.data() / "settings.toml").string() + "' 2>&1");
  return json::parse(out, nullptr, false);
}

// This session's lobby as the spoke reflected it: the viewer's entry, which every join starts
// anew (no side, no fleet). The spoke's list of lobby actions spans every session of the run, so a
// count of it says nothing of this one: a loaded machine's second click on "+" leaves two fleet
// actions in the first session, which a count would take for the second session's own.
//
// Whether this session's side is picked.
bool side_picked(ProgramRun& run) {
  const proto::Seat seat = run.spoke().state().viewer.seat;
  const auto* lobby = std::get_if<proto::seat::Lobby>(&seat);
  return lobby != nullptr && lobby->team.has_value();
}
// The ships of this session's fleet.
int frigates(ProgramRun& run) {
  int ships = 0;
  for (const auto& [class_id, count] : run.spoke().state().viewer.fleet) ships += count;
  return ships;
}

// Clicks the lobby's "+" of the frigate until this session's fleet holds at least `ships`.
void pick_frigates(ProgramRun& run, int ships) {
  ASSERT_TRUE(run.await([&] {
    if (frigates(run) >= ships) return true;
    click(run, 868, 606);  // "+" of the frigate
    std::this_thread::sleep_for(1s);
    return false;
  })) << run.log();
}

// Joins from the lobby's side pick to a running match: a frigate picked with the lobby's "+", then
// R until the spoke starts the `match`-th match (ready refuses while the battle's graphics are
// prepared).
// FIXME: three runs of the game-menu quit pinned to two cores at load 25-35 (of 15 runs; all three
// with thread counts from the affinity mask, a change since taken back) never got the match: twice
// the session ended while the lobby waited for the graphics ("the spoke went silent" after 3.3 s
// without a datagram), once R went unanswered for 4.5 minutes after the graphics were ready before
// the same silence. The client then rejoins into a lobby with no fleet, where R is refused for good,
// and the run waits for CTest's timeout. Whose thread stalled is not known. A run with the
// processors' count back (ctest -j3 on six cores, load 28-41) had no graphics ready after 14
// minutes either; a like stall since was a helper's warm-up running one shader for minutes on
// placeholders earlier warm-ups had written, now zeroed before each (vk/warm_up.hpp).
void into_a_match(ProgramRun& run, int match) {
  // The session's lobby picks a side once it shows.
  ASSERT_TRUE(run.await([&] { return side_picked(run); })) << run.log();
  std::this_thread::sleep_for(1500ms);
  pick_frigates(run, 1);
  ASSERT_TRUE(run.await([&] {
    if (run.spoke().state().matches >= match) return true;
    press(run, "r");
    std::this_thread::sleep_for(500ms);
    return false;
  })) << run.log();
}

// Clicks the lobby's "✕ leave" until the spoke has one more goodbye, once the lobby shows.
void leave_the_lobby(ProgramRun& run) {
  const auto before = goodbyes(run);
  ASSERT_TRUE(run.await([&] {
    if (goodbyes(run) > before) return true;
    click(run, 60, 32);
    std::this_thread::sleep_for(700ms);
    return false;
  })) << run.log();
}

// The main menu keeps the name: Return until the spoke has welcomed a second join.
void join_again(ProgramRun& run) {
  ASSERT_TRUE(run.await([&] {
    if (run.spoke().state().welcomes == 2) return true;
    press(run, "Return");
    std::this_thread::sleep_for(2s);
    return false;
  })) << run.log();
}

// The program ended as the player's quit, and nothing went wrong on the way.
void ends_cleanly(ProgramRun& run) {
  EXPECT_EQ(run.program().wait(), 0);
  EXPECT_EQ(run.program().err(), "");
  EXPECT_EQ(run.log().find("Validation"), std::string::npos);
  const fs::path reports = run.data() / vey_common::failure_report::kReportsFolder;
  EXPECT_TRUE(!fs::exists(reports) || fs::is_empty(reports));
}

TEST_F(EndToEnd, WholeClientFromTheMenusThroughTwoMatchesToQuit) {
  const FakeOpener opener;
  // The spoke holds the second match's end screen until its shot is taken, not for its 5 s.
  ProgramRun run({.hold_end = true}, std::nullopt, true, false, "1600x1000x24");
  run.spoke().matches(true, {240s, 2s});
  ASSERT_TRUE(run.ready()) << run.program().err();
  fill_screen(run);
  (void)screenshot(run, "whole-menu");

  // Settings: Stop on Shift+K, the level Low, the window mode Window, then "Names" off.
  click(run, 165, 609);  // "settings"
  ASSERT_TRUE(await_colour(run, "whole-settings", {500, 140, 600, 40}, {236, 239, 241}).second);
  click(run, 1005, 782);  // the key box of "Stop and hold"
  // Capturing (outlined in white) before the key goes: a key that reached the same frame as the
  // click would come before the capture.
  ASSERT_TRUE(await_colour(run, "whole-settings-capturing", {946, 771, 120, 3}, {255, 255, 255}).second);
  press(run, "shift+k");
  click(run, 586, 223);  // graphics "Low"
  click(run, 930, 301);  // display "Window"
  // The window takes its size out of full screen, one the UI fits, in place of the screen's.
  EXPECT_TRUE(run.await([&] { return window_size(run) == "1280x720"; })) << window_size(run);
  fill_screen(run);
  for (int i = 0; i < 10; ++i) wheel_down(run, 800, 600);
  std::this_thread::sleep_for(1s);
  (void)screenshot(run, "whole-settings-scrolled");
  click(run, 530, 738);  // "Names"
  EXPECT_TRUE(run.await([&] {
    const json written = python_settings(run);
    return written.contains("player") && !written["player"].value("names", true);
  }));
  (void)screenshot(run, "whole-settings-changed");
  const json file = python_settings(run);
  ASSERT_TRUE(file.contains("player")) << file.dump();
  EXPECT_EQ(file.value("graphics", ""), "Low") << file.dump();
  EXPECT_EQ(file.value("window_mode", ""), "Windowed") << file.dump();
  EXPECT_EQ(file["player"].value("names", true), false) << file.dump();
  ASSERT_FALSE(file["player"]["bindings"].empty()) << file.dump();
  EXPECT_EQ(file["player"]["bindings"].back(),
            (json{{"command", "Stop"}, {"key", "KeyK"}, {"shift", true}, {"ctrl", false}}));
  press(run, "Escape");

  // "credits": its heading over the menu's black, then the works of the tiny assets by their titles
  // ("Frigate hull" the second), in the words' colour.
  EXPECT_FALSE(has_colour(screenshot(run, "whole-before-credits"), 455, 322, 80, 20, kWords));
  click(run, 260, 609);
  const auto [credits, credits_shown] = await_colour(run, "whole-credits", {455, 322, 80, 20}, kWords);
  EXPECT_TRUE(credits_shown) << "no \"CREDITS\" heading in " << credits;
  EXPECT_TRUE(has_colour(credits, 460, 455, 60, 16, kWorkTitle)) << "no second work in " << credits;
  press(run, "Escape");

  // A name and Return: the lobby, its side picked, a frigate, ready, the match.
  run.type_name("Vega");
  into_a_match(run, 1);
  std::this_thread::sleep_for(4s);
  // What lies under the sheet's key cell before F1 depends on how far the match is drawn (the
  // clear colour while its pipelines are still being prepared, space once drawn), so that cell is
  // compared with the sheet's own "⇧K" once the sheet shows, not with a background.
  const std::string before_sheet = key_start(screenshot(run, "whole-match-no-sheet"), kStopRowY);
  press(run, "F1");
  // The sheet's Move column: "⇧K" on the "Stop and hold" row, its shift mark drawn as the one of
  // "⇧W" (extend the path) two rows up; the "W" of "Move" above them starts otherwise.
  fs::path sheet;
  EXPECT_TRUE(run.await([&] {
    sheet = screenshot(run, "whole-match-sheet");
    return key_start(sheet, kExtendRowY).find('#') != std::string::npos;
  })) << sheet;
  EXPECT_EQ(key_start(sheet, kStopRowY), key_start(sheet, kExtendRowY)) << sheet;
  EXPECT_NE(before_sheet, key_start(sheet, kStopRowY)) << "the sheet showed before F1";
  EXPECT_NE(key_start(sheet, kMoveRowY), key_start(sheet, kExtendRowY)) << sheet;
  // The graphics popup under the corner's graphics button (the corner sits right of the top bar,
  // which keeps room for it clear of the overview): opaque black, and "Medium" in it sends its level.
  click(run, 1106, 26);
  EXPECT_TRUE(await_colour(run, "whole-match-popup", {1074, 60, 140, 8}, {0, 0, 0}).second);
  click(run, 1146, 90);  // "Medium"
  EXPECT_TRUE(run.await([&] { return python_settings(run).value("graphics", "") == "Medium"; }))
      << python_settings(run).dump();
  press(run, "F10");
  ASSERT_TRUE(game_menu_shows(run, "whole-match-menu"));
  // "feedback" opens the form (560 × 450, centred), its box holding the keyboard: a note typed and
  // sent lands in the data folder's "feedback", and the form's "feedback on Discord" opens the link.
  // Typed only once the box holds the keyboard (its outline turns white), since a key that comes
  // before is not the box's: in a busy frame the form takes a few frames to open and focus it.
  click(run, 800, 512);
  EXPECT_TRUE(await_colour(run, "whole-feedback-focused", {536, 450, 8, 100}, {255, 255, 255}).second)
      << "the feedback box never took the keyboard";
  const std::string note = "the radar is hard to read";
  EXPECT_EQ(std::system(("xdotool type --delay 40 '" + note + "'").c_str()), 0);
  std::this_thread::sleep_for(500ms);
  (void)screenshot(run, "whole-feedback-form");
  click(run, 620, 631);  // "send", 14 under the box
  const fs::path feedback = run.data() / "feedback";
  // The form writes a part file and renames it: only the renamed file is the saved note.
  const auto saved_note = [&] {
    std::vector<fs::path> saved;
    if (!fs::exists(feedback)) return saved;
    for (const auto& entry : fs::directory_iterator(feedback)) {
      if (entry.path().extension() != ".part") saved.push_back(entry.path());
    }
    return saved;
  };
  ASSERT_TRUE(run.await([&] { return !saved_note().empty(); })) << run.log();
  const std::vector<fs::path> saved = saved_note();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved.front().extension(), ".txt");
  const std::string text = read_file(saved.front());
  EXPECT_TRUE(text.starts_with("name: Vega\nserver: 127.0.0.1:")) << text;
  EXPECT_TRUE(text.ends_with("\n\n" + note + "\n")) << text;
  (void)screenshot(run, "whole-feedback-sent");
  click(run, 985, 631);  // "feedback on Discord", at the send row's right end
  ASSERT_TRUE(run.await([&] { return !opener.argv().empty(); })) << run.log();
  EXPECT_EQ(opener.argv(), std::string(play::screens::kFeedbackLink) + "\n");
  click(run, 1054, 301);  // the form's "✕"; the game menu stays
  click_twice(run, 800, 556, [&] { return goodbyes(run) >= 1; });  // "leave match"
  ASSERT_TRUE(menu_shows(run, "whole-menu-after-leave"));

  // Return joins again, and this match runs to its end screen and the lobby.
  join_again(run);
  into_a_match(run, 2);
  ASSERT_TRUE(run.await([&] { return run.spoke().state().phase == MatchPhase::Ended; })) << run.log();
  std::this_thread::sleep_for(1500ms);
  (void)screenshot(run, "whole-end");
  run.spoke().release_end();
  ASSERT_TRUE(run.await([&] { return run.spoke().state().phase == MatchPhase::Over; })) << run.log();
  std::this_thread::sleep_for(1s);
  (void)screenshot(run, "whole-lobby-after");
  leave_the_lobby(run);
  ASSERT_TRUE(menu_shows(run, "whole-menu-at-last"));
  quit_from_the_menu(run);
  ends_cleanly(run);
}

// A first session that sends more fleet actions than the next: two frigates picked in the lobby,
// the lobby left, and a join again from the menu. The second lobby starts from nothing, picks its
// own side and fleet, and plays its match with them.
TEST_F(EndToEnd, WholeClientJoinsAgainFromALobbyLeftWithTwoFrigatesAndPlaysWithItsOwnPicks) {
  ProgramRun run({}, std::nullopt, true, false, "1600x1000x24");
  run.spoke().matches(true, {240s});
  ASSERT_TRUE(run.ready()) << run.program().err();
  fill_screen(run);
  run.type_name("Vega");
  ASSERT_TRUE(run.await([&] { return side_picked(run); })) << run.log();
  std::this_thread::sleep_for(1500ms);
  pick_frigates(run, 2);
  leave_the_lobby(run);
  ASSERT_TRUE(menu_shows(run, "whole-menu-after-lobby"));
  join_again(run);
  into_a_match(run, 1);
  // The match's ships are the second lobby's picks: the spoke cleared the first's at the join.
  EXPECT_GE(run.spoke().state().ships, 1);
  ASSERT_EQ(::kill(run.program().pid(), SIGTERM), 0);
  ends_cleanly(run);
}

TEST_F(EndToEnd, WholeClientQuitsFromTheGameMenuWithASecondClick) {
  ProgramRun run({}, std::nullopt, true, false, "1600x1000x24");
  run.spoke().matches(true, {240s});
  ASSERT_TRUE(run.ready()) << run.program().err();
  fill_screen(run);
  run.type_name("Vega");
  into_a_match(run, 1);
  std::this_thread::sleep_for(4s);
  press(run, "F10");
  ASSERT_TRUE(game_menu_shows(run, "whole-quit-menu"));
  click_twice(run, 800, 600, [&] { return run.ended(); });  // "quit game"
  EXPECT_GE(goodbyes(run), 1);
  ends_cleanly(run);
}

}  // namespace
}  // namespace vey_client::e2e
