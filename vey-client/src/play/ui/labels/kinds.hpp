#pragma once
// Six of the seven label kinds, in the order the pass runs them after the draft figures: ship
// names with health bars, the hovered group's breakdown and outline, lock countdowns, weapon tags
// and enemy-lock counts, path labels (waypoint numbers, facing marks, the ETA), range-ring
// distances and compass bearings.
//
//   ships(out, in);  group(out, in, panels);  locks(out, in, panels);  paths(out, in);  rings(out, in);  bearings(out, in);
//
// A ship, lock, waypoint or ring whose place cannot be had (not seen, not drawn, behind the
// camera, off the grid, of an unknown class) simply gets no label.
#include <span>

#include "vey-client/src/play/ui/labels/label_in.hpp"
#include "vey-client/src/play/ui/labels/out.hpp"

namespace vey_client::play::ui::labels {

inline constexpr std::size_t kMostNames = 300;

inline constexpr std::string_view kLockTip = "Seconds until the selected ship's lock is made";
inline constexpr std::string_view kLasersTip = "The selected ship's lasers are engaged on it";
inline constexpr std::string_view kMissilesTip = "The selected ship's missiles are engaged on it";
inline constexpr std::string_view kFacingTips[] = {
    "The leg's heading: a direction", "The leg's heading: aimed at that ship", "The leg's heading: aimed at that volley",
    "The leg's heading: aimed at that rock"};

// The colour of a ship by its side as the viewer sees it.
[[nodiscard]] Premul team_colour(const picture::SeenShip& ship, const LabelIn& in);

void ships(Out& out, const LabelIn& in);
void group(Out& out, const LabelIn& in, std::span<const Rect> avoid);
void locks(Out& out, const LabelIn& in, std::span<const Rect> avoid);
void paths(Out& out, const LabelIn& in);
void rings(Out& out, const LabelIn& in);
void bearings(Out& out, const LabelIn& in);

}  // namespace vey_client::play::ui::labels
