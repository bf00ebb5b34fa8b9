#pragma once
// The held match as the program shows it on a 960 × 540 screen, for the runs that point into it:
// the screen, the marks' colours, where the ships show at the start, and the run itself with its
// window at the screen's corner and of the screen's size, joined under the name "Vega".
//
//   ProgramRun run = held_run({.held_match = true});
//   const HeldStart start = held_marks(run, "start");   // the own marks, left to right, and the enemy's
#include <string>
#include <vector>

#include "vey-client/tests/e2e/run_fixture.hpp"
#include "vey-client/tests/e2e/window_shot.hpp"

namespace vey_client::e2e {

inline constexpr int kWidth = 960;
inline constexpr int kHeight = 540;
inline constexpr Rgb kOwnBlue{120, 184, 255};
inline constexpr Rgb kEnemyRed{255, 90, 74};
// Where the held match's ships show at the start, clear of the panels at the edges and of the
// hints above the bottom panel.
inline constexpr Rect kPicture{200, 140, 560, 205};

// Fills the screen with the window (without a window manager it keeps where and how big it is
// made), types the name and waits until the held match runs.
inline void join_held_match(ProgramRun& run) {
  xtest("windowmove --sync " + run.window() + " 0 0");
  xtest("windowsize --sync " + run.window() + " " + std::to_string(kWidth) + " " + std::to_string(kHeight));
  run.type_name("Vega");
  ASSERT_TRUE(run.await([&] { return run.spoke().state().matches == 1; })) << run.log();
}

// The held match's start as shown: a shot once the two own frigates' marks show, their boxes (the
// second on the right; empty when they never show) and the enemy marks' boxes.
struct HeldStart {
  Shot shot;
  std::vector<Box> own;
  std::vector<Box> enemies;
};

inline HeldStart held_marks(const ProgramRun& run, const std::string& name) {
  auto [shot, shown] = await_shot(
      run, name, [](const Shot& s) { return colour_boxes(s, kPicture, PixelIs::near(kOwnBlue)).size() == 2; });
  if (!shown) return {shot, {}, {}};
  return {shot, colour_boxes(shot, kPicture, PixelIs::near(kOwnBlue)),
          colour_boxes(shot, kPicture, PixelIs::near(kEnemyRed))};
}

}  // namespace vey_client::e2e
