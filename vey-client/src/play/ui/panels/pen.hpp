#pragma once
// The in-match panels' pen: the UI kit's `Pen` (ui/kit.hpp) made once a frame on the layer "panels"
// (middle order) over the whole screen, with the pointer and the frame's panel clicks.
//
//   Pen pen = frame_pen(context, in);                           // once a frame, first
//   const Pen inside = pen.clipped(panel);                      // rows cut to their panel
//   const Rect r = inside.say(Anchor::kTopLeft, "Fleet", {Family::Rajdhani600, 13}, palette::kText, {x, y});
//   inside.row(r, std::nullopt);                               // hover fill under the pointer
//   if (inside.clicked && …) …
//
// Clicks pass the gate only while the radial menu is closed and no toolkit window (a menu, an
// overlay) lies under the pointer, and only when the press began on the UI: the end of a camera
// drag released over a panel is no panel click.
#include "vey-client/src/play/ui/kit.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/records.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::ui::panels {

using pass::Family;
using pass::Layer;
using pass::Premul;
using pass::TextRun;

inline constexpr Layer kPanelsLayer{pass::Order::Middle, "panels"};
inline constexpr Layer kTipsLayer{pass::Order::Tooltip, "tips"};

// The frame's pen: reads the pointer and the released clicks once, gates them, and draws on
// "panels" over the whole screen.
[[nodiscard]] Pen frame_pen(pass::UiContext& context, const PanelsIn& in);

}  // namespace vey_client::play::ui::panels
