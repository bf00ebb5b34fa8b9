// What each bindable command is for, in the player's words, and the controls group it is listed
// under: the settings' key rows and the in-match controls sheet both read these, so the two never
// disagree.
//
//   for (const Command c : kFullSet) if (group_of(c.kind) == ControlsGroup::Weapons) …
//   description(CommandKind::Stop)           // "Stop and hold"
//   group_title(ControlsGroup::EditAPath)    // "Edit a path"
//
// The command entries are `kFullSet` (command.hpp): the 23 commands `Move` … `SalvoMore`, then
// `SelectShip` 1 to 10 (one line for all ten), then `Cancel` and `Controls`.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "vey-client/src/play/ui/keys/command.hpp"

namespace vey_client::play::ui::keys {

enum class ControlsGroup : std::uint8_t { Camera, SelectAndTarget, Move, EditAPath, FacingOrbitFormation, Weapons };
inline constexpr std::size_t kControlsGroupCount = 6;

inline constexpr std::array<ControlsGroup, kControlsGroupCount> kControlsGroups{
    ControlsGroup::Camera,    ControlsGroup::SelectAndTarget,      ControlsGroup::Move,
    ControlsGroup::EditAPath, ControlsGroup::FacingOrbitFormation, ControlsGroup::Weapons};

inline constexpr std::array<std::string_view, kControlsGroupCount> kControlsGroupTitles{
    "Camera", "Select and target", "Move", "Edit a path", "Facing, orbit and formation", "Weapons"};

[[nodiscard]] constexpr std::string_view group_title(ControlsGroup group) noexcept {
  return kControlsGroupTitles[static_cast<std::size_t>(group)];
}

namespace controls_detail {
struct About {
  ControlsGroup group;
  std::string_view description;
};
// In `CommandKind` order.
inline constexpr std::array<About, kCommandKindNames.size()> kAbout{{
    {ControlsGroup::Move, "Move: place a new path"},
    {ControlsGroup::Move, "Extend the path"},
    {ControlsGroup::Move, "Stop and hold"},
    {ControlsGroup::Move, "Approach or follow"},
    {ControlsGroup::FacingOrbitFormation, "Orbit"},
    {ControlsGroup::FacingOrbitFormation, "Formation"},
    {ControlsGroup::FacingOrbitFormation, "Facing"},
    {ControlsGroup::FacingOrbitFormation, "Clear the facing"},
    {ControlsGroup::Camera, "Focus the selected ship"},
    {ControlsGroup::Camera, "Focus the selected item"},
    {ControlsGroup::SelectAndTarget, "Next contact"},
    {ControlsGroup::SelectAndTarget, "Previous contact"},
    {ControlsGroup::SelectAndTarget, "Lock or unlock the selected item"},
    {ControlsGroup::SelectAndTarget, "Next active target"},
    {ControlsGroup::EditAPath, "Undo the last path edit"},
    {ControlsGroup::EditAPath, "Delete a waypoint"},
    {ControlsGroup::FacingOrbitFormation, "Roll left, while aiming"},
    {ControlsGroup::FacingOrbitFormation, "Roll right, while aiming"},
    {ControlsGroup::FacingOrbitFormation, "Reverse the orbit, while setting its radius"},
    {ControlsGroup::Weapons, "Lasers on the active target, again to cease"},
    {ControlsGroup::Weapons, "Missiles on the active target, again to cease"},
    {ControlsGroup::Weapons, "Smaller salvo"},
    {ControlsGroup::Weapons, "Bigger salvo"},
    {ControlsGroup::SelectAndTarget, "Select a ship by its number"},
    {ControlsGroup::SelectAndTarget, "Cancel, then clear"},
    {ControlsGroup::SelectAndTarget, "Show or hide the controls"},
}};
}  // namespace controls_detail

[[nodiscard]] constexpr ControlsGroup group_of(CommandKind kind) noexcept {
  return controls_detail::kAbout[static_cast<std::size_t>(kind)].group;
}
[[nodiscard]] constexpr std::string_view description(CommandKind kind) noexcept {
  return controls_detail::kAbout[static_cast<std::size_t>(kind)].description;
}

}  // namespace vey_client::play::ui::keys
