#pragma once
// What clicks on a panel row ask (the fleet's and the overview's ship, rock and volley rows), and
// the words several panels share for a ship: its owner's name and what it is doing.
//
//   panels::row_clicks(pen, in, in.pick_banner, Item{ui::item::Ship{id}}, rect, act::SelectOwn{id}, out.acts);
//   const auto words = panels::doing(seen, in);    // "orbit Rock r 1.5 km ⋯" while unanswered
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "vey-client/src/play/ui/panels/pen.hpp"

namespace vey_client::play::ui::panels {

inline constexpr std::string_view kTheStation = "the station";
inline constexpr std::string_view kUnknownPlayer = "?";
inline constexpr std::string_view kHolding = "holding";
inline constexpr std::string_view kOnPath = "path · {} wp";      // the shown path points
inline constexpr std::string_view kOrbiting = "orbit {} r {}";   // the centre's name, the radius's words
inline constexpr std::string_view kAPoint = "point";
inline constexpr std::string_view kInFormation = "formation on {}";
inline constexpr std::string_view kFollow = "follow";
inline constexpr std::string_view kApproach = "approach";
inline constexpr std::string_view kVerbTarget = "{} {}";
inline constexpr std::string_view kUnanswered = " ⋯";            // after an order still unanswered

// Appends, in this order, the acts of the row's clicks: a click (the pick mode's act when the
// banner's mode takes the item, else the row's own act), a double click (the camera follows the
// item), a secondary click (the radial menu at the pointer). Each needs the pointer inside the row
// and the pen's clip, so one frame may append several.
void row_clicks(const Pen& pen, const PanelsIn& in, const std::optional<PickLook>& banner, const Item& item, Rect row,
                const Act& own, std::vector<PanelAct>& acts);

// "the station" for no owner, the lobby's name of the player (maybe empty), else "?"; a view of
// the picture's lobby, valid for the frame.
[[nodiscard]] std::string_view owner_name(std::optional<vey_protocol::PlayerId> owner, const PictureView& view);

// The movement order the UI shows for the ship: the one it sent while unanswered (with true), else
// the standing one (with false); none without either.
[[nodiscard]] std::optional<std::pair<const vey_protocol::Movement*, bool>> shown_movement(const picture::SeenShip& ship,
                                                                                          const PanelsIn& in);

// The ship's current order in a few words: the movement order the UI sent while it is unanswered
// (marked " ⋯"), else the standing one; an own ship without either is holding, another gives none.
[[nodiscard]] std::optional<std::string> doing(const picture::SeenShip& ship, const PanelsIn& in);
// The same written into `room`, kept there until its next `clear`.
[[nodiscard]] std::optional<std::string_view> doing(const picture::SeenShip& ship, const PanelsIn& in, KeptText& room);

}  // namespace vey_client::play::ui::panels
