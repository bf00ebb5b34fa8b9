// The window's sizes against the display's usable area: it opens at 1280 × 720 where that fits and
// at the display's size where it does not, and may never shrink below the least window unless the
// display itself is smaller. It stands centred on the usable area, wholly inside it wherever it fits.
#include "vey-client/src/play/window_mode/window_mode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

namespace vey_client::play::window_mode {
namespace {

TEST(WindowSize, TheWindowOpensAtTheOpeningSizeAndKeepsTheLeastWindowEachCutToTheDisplay) {
  struct Case {
    std::optional<WindowSize> usable;
    WindowSize opens;
    WindowSize least;
  };
  const Case cases[] = {
      {std::nullopt, {1280, 720}, {1152, 648}},
      {WindowSize{2560, 1400}, {1280, 720}, {1152, 648}},
      {WindowSize{1280, 720}, {1280, 720}, {1152, 648}},
      {WindowSize{1280, 680}, {1280, 680}, {1152, 648}},  // a panel takes 40 of a 720 display
      {WindowSize{1200, 640}, {1200, 640}, {1152, 640}},
      {WindowSize{800, 600}, {800, 600}, {800, 600}},
  };
  for (const Case& c : cases) {
    const std::string at = c.usable ? std::to_string(c.usable->width) + " × " + std::to_string(c.usable->height) : "none";
    EXPECT_EQ(windowed_size(c.usable), c.opens) << at;
    EXPECT_EQ(least_size(c.usable), c.least) << at;
  }
}

std::string area_name(DisplayArea a) {
  return std::to_string(a.size.width) + " × " + std::to_string(a.size.height) + " at " + std::to_string(a.x) + ", " +
         std::to_string(a.y);
}

TEST(WindowPlace, TheWindowStandsCentredOnTheUsableAreaAndStartsAtItsEdgeWhereItIsLonger) {
  struct Case {
    WindowSize size;
    DisplayArea usable;
    WindowPlace place;
  };
  const Case cases[] = {
      {{1280, 720}, {0, 0, {1280, 800}}, {0, 40}},          // the virtual display of the tests
      {{1280, 720}, {0, 0, {1920, 1080}}, {320, 180}},
      {{1280, 720}, {0, 32, {1920, 1048}}, {320, 196}},     // a panel along the top
      {{1280, 720}, {1920, 0, {2560, 1440}}, {2560, 360}},  // the second of two displays
      {{1280, 720}, {-1280, -200, {1280, 1024}}, {-1280, -48}},  // left of and above the first
      {{1280, 720}, {0, 0, {1281, 721}}, {0, 0}},
      {{1152, 648}, {0, 0, {800, 600}}, {0, 0}},            // larger than a small display
      {{1280, 600}, {100, 50, {1024, 768}}, {100, 134}},
  };
  for (const Case& c : cases) EXPECT_EQ(centred_place(c.size, c.usable), c.place) << area_name(c.usable);
}

// Over many displays, the window made at the size its display is given never leaves the usable
// area, and its margins on either side differ by a point at most.
TEST(WindowPlace, TheOpeningWindowLiesWhollyOnTheUsableAreaOfAnyDisplay) {
  for (const int width : {640, 800, 1151, 1280, 1281, 1366, 1920, 2560, 3840}) {
    for (const int height : {480, 600, 647, 720, 721, 768, 800, 1048, 1080, 2160}) {
      for (const auto& [x, y] : {std::pair{0, 0}, std::pair{0, 27}, std::pair{1920, 0}, std::pair{-1366, -300}}) {
        const DisplayArea usable{x, y, {width, height}};
        const WindowSize size = windowed_size(usable.size);
        const WindowPlace at = centred_place(size, usable);
        const int left = at.x - x;
        const int top = at.y - y;
        const int right = x + width - (at.x + size.width);
        const int bottom = y + height - (at.y + size.height);
        EXPECT_GE(std::min({left, top, right, bottom}), 0) << area_name(usable);
        EXPECT_LE(std::abs(left - right), 1) << area_name(usable);
        EXPECT_LE(std::abs(top - bottom), 1) << area_name(usable);
      }
    }
  }
}

}  // namespace
}  // namespace vey_client::play::window_mode
