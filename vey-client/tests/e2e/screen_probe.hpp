#pragma once
// Looking at and pointing into the program's window in an end-to-end run: screenshots (kept as PNGs
// in VEY_SCREENSHOT_DIR where that is set, for a person to look at), pixel probes through
// ImageMagick, and clicks and keys through xdotool.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "vey-client/tests/e2e/run_fixture.hpp"
#include "vey-client/tests/e2e/window_shot.hpp"

namespace vey_client::e2e {

// The window as an XWD file in the run's folder, which ImageMagick reads as it reads a PNG, and a
// PNG in VEY_SCREENSHOT_DIR where that is set, for a person to look at (see window_shot.hpp).
inline fs::path screenshot(const ProgramRun& run, const std::string& name) { return shoot(run, name).xwd; }

// Whether some pixel of the rectangle (x, y, w, h) of the image (XWD or PNG, by its name) is within
// 12 of (r, g, b) in every channel, as ImageMagick reads the file.
inline bool has_colour(const fs::path& png, int x, int y, int w, int h, std::array<int, 3> rgb) {
  const std::string text = shell_output("convert '" + png.string() + "' -crop " + std::to_string(w) + "x" +
                                        std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                                        " +repage -depth 8 txt:-");
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto open = line.find(": (");
    if (open == std::string::npos) continue;
    std::array<int, 3> got{};
    if (std::sscanf(line.c_str() + open + 3, "%d,%d,%d", &got[0], &got[1], &got[2]) != 3) continue;
    if (std::abs(got[0] - rgb[0]) <= 12 && std::abs(got[1] - rgb[1]) <= 12 && std::abs(got[2] - rgb[2]) <= 12) return true;
  }
  return false;
}

// Takes screenshots until the rectangle shows the colour or the program has ended; gives the last
// one (its XWD file, which has_colour reads). Each is read as the X server's dump, and only the last
// is kept as a PNG where VEY_SCREENSHOT_DIR is set (see await_shot).
inline std::pair<fs::path, bool> await_colour(const ProgramRun& run, const std::string& name, std::array<int, 4> rect,
                                       std::array<int, 3> rgb) {
  const auto [shot, shown] = await_shot(run, name, [&](const Shot& s) {
    return count(s, {rect[0], rect[1], rect[2], rect[3]}, PixelIs::near(rgb, 12)) > 0;
  });
  return {shot.xwd, shown};
}

inline void click(const ProgramRun& run, int x, int y) {
  const std::string command = "xdotool mousemove --window " + run.window() + " " + std::to_string(x) + " " +
                              std::to_string(y) + " click 1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Presses `keys` (xdotool's names: "shift+k", "Escape", "F10") in the window.
inline void press(const ProgramRun& run, const std::string& keys) {
  const std::string command = "xdotool key --window " + run.window() + " " + keys;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

}  // namespace vey_client::e2e
