#pragma once
// The contact cards: a row of small cards centred under the top bar, one per lock the selected
// ship holds or is making. A card shows the target's shield and hull as rings, the lock's progress
// as a red ring, its class icon, name, distance (or the seconds until the lock is made) and the
// selected ship's weapons on it. A click makes it the active target, a double click focuses it,
// a secondary click opens its radial menu, and the "✕" in its corner unlocks it.
//
//   const std::optional<Rect> row = cards::show(pen, in, top, out);   // none without cards
//
// Nothing is kept between frames. A target not seen or of an unknown class still has its card:
// empty rings, no icon, "a ship", "?" for its distance.
#include <optional>
#include <string>
#include <vector>

#include "vey-client/src/play/ui/panels/pen.hpp"

namespace vey_client::play::ui::panels::cards {

inline constexpr float kWidth = 84.0f;
inline constexpr float kHeight = 105.0f;
inline constexpr float kStride = 92.0f;

// The row of cards 14 under the top bar, centred on the screen; none when no card is shown.
std::optional<Rect> show(const Pen& pen, const PanelsIn& in, Rect top, PanelsOut& out);
// One card at `x0`, `u` its top, for one of the selected ship's locks; gives its row text, kept
// in `out`'s text room.
std::string_view paint_card(const Pen& pen, const PanelsIn& in, vey_protocol::ShipId selected, const picture::SeenLock& lock,
                       std::optional<vey_protocol::ShipId> active, float x0, float u, PanelsOut& out);
// The points of a ring arc from 12 o'clock clockwise over `share` of a turn, 64 segments a turn;
// empty for a share of 0. Into `points` (emptied first), kept by the caller.
void arc(Vec2 centre, float radius, float share, std::vector<Vec2>& points);
// The target's (shield, hull) shares, each 0 to 1 as drawn.
[[nodiscard]] std::pair<float, float> shares(vey_protocol::ShipId target, const PanelsIn& in);

}  // namespace vey_client::play::ui::panels::cards
