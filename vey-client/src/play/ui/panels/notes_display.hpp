#pragma once
// What the player notes and the UI's short messages look like: the glow round the screen while a
// pick mode is in force, the toasts stacked over the hint, the banners under the top bar (the pick
// mode's, the play-area warning, the match's), the refusal tip beside the pointer, and the hover tip of whatever panel
// part the pointer rests on. Three steps of the panel pass: glow, notes and tips.
//
//   notes_display::glow(pen, in.pick_banner);                         // step 2
//   notes_display::notes(pen, in, in.pick_banner, hint, cards, out);  // step 10
//   notes_display::tips(pen, in, out);                                // step 12, on "tips"
//
// Toasts and banners only report themselves: clicks pass through them. Nothing here fails.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vey-client/src/play/ui/panels/pen.hpp"

namespace vey_client::play::ui::panels::notes_display {

inline constexpr std::string_view kOutsideTitle = "OUTSIDE THE PLAY AREA";
inline constexpr float kGlowInset = 110.0f;
inline constexpr std::string_view kHoverMoment = "hover tip";
inline constexpr std::chrono::milliseconds kHoverRest{250};

// The glow's colour: each byte of the banner's × 0.35, rounded to nearest.
[[nodiscard]] Premul glow_colour(Premul banner);
// Four trapezoids along the screen's edges, `outer` on the edge fading to nothing 110 points in.
void glow(const Pen& pen, const std::optional<PickLook>& banner);

// The toasts over the hint, then the banners from 140 below the top (or 8 under the cards).
void notes(const Pen& pen, const PanelsIn& in, const std::optional<PickLook>& banner, Rect hint,
           std::optional<Rect> cards, PanelsOut& out);

// One banner centred at `top` below the screen's top, reported under `id`; gives its box.
Rect banner(const Pen& pen, std::string_view title, Premul colour, std::span<const std::pair<std::string, Premul>> lines,
            float top, std::string_view id, PanelsOut& out);

// The refusal tip for 1.6 s, then the hover tip once the pointer rested 250 ms on tips.
void tips(const Pen& pen, const PanelsIn& in, PanelsOut& out);

}  // namespace vey_client::play::ui::panels::notes_display
