#pragma once
// The UI's colours, each named once: the in-match panels, labels, marks and overlays and the
// screens take every colour from here. The opaque colours are the palette; a translucent one is an
// opaque one at a cover in whole percent, premultiplied (`faded`) for the UI facade or packed in
// straight alpha (`packed`) for the overlay the renderer draws.
//
//   ui.rect_fill(layer, r, 0, palette::kPanelFill);                 // black at 55 %
//   const TextRun word{"Fleet", {Family::Rajdhani500, 13, palette::kText}};
//   const std::uint32_t course = palette::packed(palette::kText, 30);   // (236, 239, 241, 77)
//
// A cover rounds half up: 5 % of 255 is 13, 55 % of 241 is 133.
#include <cstdint>

#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::ui::palette {

using pass::Premul;

// `colour` at `percent` % cover, premultiplied: every channel, alpha included, scaled and rounded.
[[nodiscard]] constexpr Premul faded(Premul colour, int percent) {
  const auto scaled = [percent](std::uint8_t c) { return static_cast<std::uint8_t>((c * percent + 50) / 100); };
  return Premul{scaled(colour.r), scaled(colour.g), scaled(colour.b), scaled(colour.a)};
}

// An opaque `colour` in straight alpha at `percent` % cover, red in the low byte (the overlay's
// packing).
[[nodiscard]] constexpr std::uint32_t packed(Premul colour, int percent = 100) {
  const auto alpha = static_cast<std::uint32_t>((255 * percent + 50) / 100);
  return std::uint32_t{colour.r} | std::uint32_t{colour.g} << 8 | std::uint32_t{colour.b} << 16 | alpha << 24;
}

// The opaque colours.
inline constexpr Premul kText{236, 239, 241, 255};    // words, the hull, ships of no side
inline constexpr Premul kMuted{126, 134, 141, 255};   // secondary words, headings, key hints
inline constexpr Premul kWhite{255, 255, 255, 255};   // emphasis: chosen, hovered, firing
inline constexpr Premul kBlack{0, 0, 0, 255};
inline constexpr Premul kAmber{255, 210, 74, 255};    // waiting, blocked, grace
inline constexpr Premul kAlarm{255, 90, 74, 255};     // the enemy, damage, refusals
inline constexpr Premul kOwn{120, 184, 255, 255};     // the player's own ships
inline constexpr Premul kTeam{143, 224, 138, 255};    // the team's ships, formations
inline constexpr Premul kShield{169, 212, 255, 255};  // shields, holograms
inline constexpr Premul kKey{230, 194, 122, 255};     // a key in the hint box
inline constexpr Premul kPale{232, 236, 242, 255};    // the crosshair, the spheres
inline constexpr Premul kOrbit{102, 217, 242, 255};   // the orbit pick
inline constexpr Premul kApproach{255, 158, 74, 255}; // the approach pick

// The translucent colours the panels share.
inline constexpr Premul kHover = faded(kWhite, 5);       // the fill under the pointer
inline constexpr Premul kUnlit = faded(kWhite, 10);      // dark segments, bar tracks, a lit button
inline constexpr Premul kOutline = faded(kWhite, 22);    // panel edges, resting outlines, rules
inline constexpr Premul kRim = faded(kWhite, 30);        // a hovered note, the radial's boxes
inline constexpr Premul kHubRim = faded(kWhite, 35);     // the radial's hub
inline constexpr Premul kTopLine = faded(kWhite, 70);    // a panel's lit top edge
inline constexpr Premul kShade = faded(kBlack, 50);      // behind an overlay
inline constexpr Premul kPanelFill = faded(kBlack, 55);  // panels and label boxes
inline constexpr Premul kWipe = faded(kBlack, 60);       // the hint box, a blocked weapon's wipe, a dimmed screen
inline constexpr Premul kLobbyVeil = faded(kBlack, 70);  // behind the lobby
inline constexpr Premul kEndVeil = faded(kBlack, 80);    // behind the match's end
inline constexpr Premul kTipFill = faded(kBlack, 85);    // tips, notes, the radial's shade
inline constexpr Premul kDeepFill = faded(kBlack, 90);   // a note's tip

static_assert(kHover == Premul{13, 13, 13, 13} && kOutline == Premul{56, 56, 56, 56});
static_assert(kPanelFill == Premul{0, 0, 0, 140} && kDeepFill == Premul{0, 0, 0, 230});
static_assert(faded(kText, 55) == Premul{130, 131, 133, 140});
static_assert(packed(kText, 30) == 0x4DF1EFECu && packed(kBlack, 55) == 0x8C000000u);

}  // namespace vey_client::play::ui::palette
