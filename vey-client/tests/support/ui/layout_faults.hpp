#pragma once
// The faults of one recorded frame's layout: solid shapes that overlap, texts that leave their
// panel or run into one another, and anything painted outside the window.
//
//   RecordingUiContext ui({1280, 720});
//   paint_the_screen(ui);
//   EXPECT_THAT(layout_faults(ui, {.skip = {"labels"}}), IsEmpty());
//
// The calls are taken in paint order (layers by order, then by first use; calls in order within a
// layer), each cut to its layer's clip. A fill (a rectangle or a convex shape, by its bounds) that
// covers the whole window is a veil: what lies under it is dimmed, so the shapes after it start
// afresh. Every other fill either lies inside an earlier panel (a part of it) or is a panel of its
// own, and a panel may touch another but never overlap it. A text lies inside the panel its
// corner is on, or on no panel at all; two texts on one panel never overlap. Calls between a
// scroll region's begin and end may lie above or below the window, never beside it: the player
// scrolls to them.
#include <string>
#include <string_view>
#include <vector>

#include "vey-client/tests/support/ui/recording_context.hpp"

namespace vey_client::play::ui::pass::testing {

struct LayoutChecks {
  // Layers left out (the picture's marks and labels, which keep off panels by other rules).
  std::vector<std::string_view> skip;
  // How far shapes may cross before they count, in points (rounding of fractional places).
  float slack = 0.5f;
};

// One line per fault, naming the calls by layer and text; empty for a clean frame.
[[nodiscard]] std::vector<std::string> layout_faults(const RecordingUiContext& ui, const LayoutChecks& checks = {});

}  // namespace vey_client::play::ui::pass::testing
