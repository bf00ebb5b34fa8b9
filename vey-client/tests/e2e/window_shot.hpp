#pragma once
// Screenshots of the program's window that a test points into: xwd's dump of the window, read by a
// small Python reader that finds where a colour shows and counts the pixels of a rectangle that pass
// a test. Where VEY_SCREENSHOT_DIR is set, each shot is also kept there as a PNG for a person to
// look at; elsewhere no PNG is made, since the run's folder goes with the test and a PNG of a big
// window costs a third of a CPU-second. The window sits at the screen's corner, so window and screen
// places are the same.
//
//   const Shot shot = shoot(run, "selected");
//   const auto marks = colour_boxes(shot, kPicture, kOwnBlue);        // left to right
//   if (count(shot, around(mark, 20), PixelIs::bright(250)) > 20) …
//   const auto [shot, held] = await_shot(run, "radial", [](const Shot& s) { return …; });
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vey-client/tests/e2e/run_fixture.hpp"

namespace vey_client::e2e {

struct Shot {
  fs::path xwd;
  fs::path png;  // its name in VEY_SCREENSHOT_DIR, made only where that is set
};

struct Rect {
  int x, y, w, h;
};

// Pixels of one colour that lie within a few pixels of each other, as one box.
struct Box {
  int x0, y0, x1, y1;  // inclusive
  int pixels;
  [[nodiscard]] int cx() const { return (x0 + x1) / 2; }
  [[nodiscard]] int cy() const { return (y0 + y1) / 2; }
};

using Rgb = std::array<int, 3>;

// What a counted pixel must be: within `tolerance` of a colour in every channel, or with every
// channel at least `low`, or with every channel at most `high`.
struct PixelIs {
  std::string words;
  static PixelIs near(Rgb rgb, int tolerance = 12) {
    return {"near " + std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]) + " " +
            std::to_string(tolerance)};
  }
  static PixelIs bright(int low) { return {"bright " + std::to_string(low)}; }
  static PixelIs dark(int high) { return {"dark " + std::to_string(high)}; }
};

inline Rect around(int x, int y, int reach) { return {x - reach, y - reach, 2 * reach + 1, 2 * reach + 1}; }

namespace shot_reader {

// argv: the XWD file, the rectangle "x y w h", then "boxes TEST reach least" or "count TEST".
inline constexpr std::string_view kScript = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
header, width, height, order, bpp, line = h[0], h[4], h[5], h[7], h[11], h[12]
masks, ncolors = h[14:17], h[19]
start = header + 12 * ncolors
shifts = [(m & -m).bit_length() - 1 for m in masks]
size = bpp // 8
endian = 'little' if order == 0 else 'big'
x, y, w, hh = map(int, sys.argv[2].split())
x0, y0 = max(x, 0), max(y, 0)
x1, y1 = min(x + w, width), min(y + hh, height)
def rgb(px, py):
    at = start + py * line + px * size
    v = int.from_bytes(data[at:at + size], endian)
    return [(v & m) >> s for m, s in zip(masks, shifts)]
words = sys.argv[4].split()
if words[0] == 'near':
    want, tol = list(map(int, words[1:4])), int(words[4])
    test = lambda c: all(abs(a - b) <= tol for a, b in zip(c, want))
elif words[0] == 'bright':
    low = int(words[1])
    test = lambda c: min(c) >= low
else:
    high = int(words[1])
    test = lambda c: max(c) <= high
hits = [(px, py) for py in range(y0, y1) for px in range(x0, x1) if test(rgb(px, py))]
if sys.argv[3] == 'count':
    print(len(hits))
    sys.exit(0)
reach, least = int(sys.argv[5]), int(sys.argv[6])
left, seen = set(hits), set()
for p in hits:
    if p in seen:
        continue
    seen.add(p)
    stack, group = [p], []
    while stack:
        px, py = stack.pop()
        group.append((px, py))
        for dx in range(-reach, reach + 1):
            for dy in range(-reach, reach + 1):
                q = (px + dx, py + dy)
                if q in left and q not in seen:
                    seen.add(q)
                    stack.append(q)
    if len(group) >= least:
        xs = [g[0] for g in group]
        ys = [g[1] for g in group]
        print(min(xs), min(ys), max(xs), max(ys), len(group))
)";

inline std::string run(const Shot& shot, const Rect& r, const std::string& what, const PixelIs& test,
                       const std::string& more = "") {
  const fs::path script = shot.xwd.parent_path() / "shot_reader.py";
  if (!fs::exists(script)) std::ofstream(script) << kScript;
  const std::string rect = std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " +
                           std::to_string(r.h);
  return shell_output("/usr/bin/python3 '" + script.string() + "' '" + shot.xwd.string() + "' '" + rect + "' " +
                      what + " '" + test.words + "' " + more + " 2>&1");
}

}  // namespace shot_reader

// The window now as an XWD file in the run's folder, which the reader below points into; its PNG
// (`shot.png`) is not made.
inline Shot dump_window(const ProgramRun& run, const std::string& name) {
  const fs::path folder = run.data().parent_path();
  const Shot shot{folder / (name + ".xwd"), folder / (name + ".png")};
  const std::string dump = "xwd -silent -id " + run.window() + " > '" + shot.xwd.string() + "'";
  EXPECT_EQ(std::system(dump.c_str()), 0) << dump;
  return shot;
}

// Makes the shot's PNG in VEY_SCREENSHOT_DIR, for a person to look at, where that is set.
inline void keep_png(const Shot& shot) {
  const char* dir = std::getenv("VEY_SCREENSHOT_DIR");
  if (dir == nullptr) return;
  const fs::path kept = fs::path(dir) / shot.png.filename();
  const std::string png = "convert 'xwd:" + shot.xwd.string() + "' 'png:" + kept.string() + "'";
  EXPECT_EQ(std::system(png.c_str()), 0) << png;
}

// The window now, as an XWD file in the run's folder (and a PNG where VEY_SCREENSHOT_DIR is set).
inline Shot shoot(const ProgramRun& run, const std::string& name) {
  Shot shot = dump_window(run, name);
  keep_png(shot);
  return shot;
}

// The pixels of the rectangle that pass the test; −1 when the reader fails.
inline int count(const Shot& shot, const Rect& r, const PixelIs& test) {
  const std::string out = shot_reader::run(shot, r, "count", test);
  try {
    return std::stoi(out);
  } catch (...) {
    ADD_FAILURE() << "the shot's reader: " << out;
    return -1;
  }
}

// The boxes of at least `least` passing pixels of the rectangle, each pixel within `reach` of
// another of its box, ordered by their middles from left to right.
inline std::vector<Box> colour_boxes(const Shot& shot, const Rect& r, const PixelIs& test, int reach = 4,
                                     int least = 8) {
  std::istringstream lines(
      shot_reader::run(shot, r, "boxes", test, std::to_string(reach) + " " + std::to_string(least)));
  std::vector<Box> out;
  for (Box b{}; lines >> b.x0 >> b.y0 >> b.x1 >> b.y1 >> b.pixels;) out.push_back(b);
  std::ranges::sort(out, {}, [](const Box& b) { return b.x0 + b.x1; });
  return out;
}

// Takes shots until `shows` holds for one: the picture follows an input a frame or more later, and
// a loaded machine draws slowly. Gives the last shot and whether it held before the program ended.
// Only that shot is kept as a PNG (where VEY_SCREENSHOT_DIR is set): the shots before it are read as
// XWD and dropped.
inline std::pair<Shot, bool> await_shot(const ProgramRun& run, const std::string& name,
                                        const std::function<bool(const Shot&)>& shows) {
  for (;;) {
    const bool last = run.ended();
    Shot shot = dump_window(run, name);
    const bool held = shows(shot);
    if (held || last) {
      keep_png(shot);
      return {std::move(shot), held};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// xdotool through XTEST, as a player's mouse and keyboard: into whichever window has the focus.
inline void xtest(const std::string& words) {
  const std::string command = "xdotool " + words;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace vey_client::e2e
