#pragma once
// The in-match screen's top strip and side columns: the fleet panel down the left, the selected
// item and the overview down the right, and between them the top bar with the corner bar (frame
// rate, graphics, menu) after it. The top bar keeps the two clear of the columns, off the centre
// if it must; where they are wider than the room between the columns, the columns start under the
// top bar instead, so that no panel lies over another.
//
//   if (columns::columns_under(screen, top)) side.screen.min.y = top.max.y;
#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::ui::columns {

// The left column's width from the screen's left edge, its gap to what lies right of it included.
inline constexpr float kLeftColumn = 316;
// The right column's width from the screen's right edge, its gap included.
inline constexpr float kRightColumn = 324;
// The room the top strip keeps right of the top bar for the corner bar and its gap.
// FIXME: a fixed room, not the corner bar's measured width: a longer rate or graphics label than
// today's would run the corner past it.
inline constexpr float kCornerRoom = 300;

// Whether the top bar at `bar` and the corner's room after it reach into a side column.
[[nodiscard]] inline bool columns_under(pass::Rect screen, pass::Rect bar) {
  return bar.min.x < screen.min.x + kLeftColumn || bar.max.x + kCornerRoom > screen.max.x - kRightColumn;
}

}  // namespace vey_client::play::ui::columns
