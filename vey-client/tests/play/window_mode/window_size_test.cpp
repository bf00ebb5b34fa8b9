// The window's sizes against the display's usable area: it opens at 1280 × 720 where that fits and
// at the display's size where it does not, and may never shrink below the least window unless the
// display itself is smaller.
#include "vey-client/src/play/window_mode/window_mode.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vey_client::play::window_mode
