#pragma once
// The controls sheet: while the controls flag is on (F1 by default), a panel that lists what every
// key and mouse action does, by controls group in three columns, with the keys as the bindings in
// force have them now. The columns keep their natural widths on a wide screen; on a narrow one
// they all shrink by one factor and the descriptions wrap.
//
//   controls::show(pen, in, out);            // step 11 of the panel pass; nothing while the flag is off
//   const Lines camera = controls::lines(ControlsGroup::Camera, bindings);
//
// It draws on the layer "controls" of the foreground order, which the screens' game menu (a later
// foreground layer) covers. It keeps nothing: each frame is built from the bindings.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "vey-client/src/play/ui/keys/bindings.hpp"
#include "vey-client/src/play/ui/keys/controls.hpp"
#include "vey-client/src/play/ui/panels/pen.hpp"

namespace vey_client::play::ui::panels::controls {

inline constexpr std::string_view kLayerName = "controls";

// One line: the key or mouse action, and what it does.
struct Line {
  std::array<char, 48> key_room{};  // the key's text, so a frame's lines take no heap
  std::size_t key_size = 0;
  std::string_view description;

  [[nodiscard]] std::string_view key() const { return {key_room.data(), key_size}; }
};

// A group's lines; no group has more than `kMostLines`.
inline constexpr std::size_t kMostLines = 16;
struct Lines {
  std::array<Line, kMostLines> items{};
  std::size_t count = 0;
  [[nodiscard]] std::span<const Line> view() const& { return {items.data(), count}; }
  std::span<const Line> view() const&& = delete;
};

// The group's command lines in entry order (one line for the ten ship numbers, "{}-{}, {}" of the
// labels of ships 1, 9 and 10), an unbound command with an empty key; then its mouse lines; for
// Camera last the pan keys' line.
[[nodiscard]] Lines lines(keys::ControlsGroup group, const keys::Bindings& bindings);

// A line with its description laid out (wrapped when the column is narrowed).
struct LaidLine {
  const Line* line = nullptr;
  pass::Galley description;
};
struct LaidGroup {
  keys::ControlsGroup group = keys::ControlsGroup::Camera;
  Lines lines;
  std::array<pass::Galley, kMostLines> laid{};
  [[nodiscard]] LaidLine at(std::size_t i) const { return {&lines.items[i], laid[i]}; }
};

// One column of the sheet: two groups, its width and its key column's width.
struct Column {
  std::array<keys::ControlsGroup, 2> groups{};
  float width = 0;
  float key_width = 0;

  // The groups' lines with their descriptions laid out in "Rajdhani 500" 13, wrapped at `wrap`
  // (none: not wrapped; 0 still lays every character, one a row).
  [[nodiscard]] static std::array<LaidGroup, 2> laid(pass::UiContext& ui, std::span<const keys::ControlsGroup, 2> groups,
                                                     const keys::Bindings& bindings, std::optional<float> wrap);
};

// Column 1 Camera and Select and target, 2 Move and Edit a path, 3 Facing, orbit and formation
// and Weapons.
inline constexpr std::array<std::array<keys::ControlsGroup, 2>, 3> kColumns{{
    {keys::ControlsGroup::Camera, keys::ControlsGroup::SelectAndTarget},
    {keys::ControlsGroup::Move, keys::ControlsGroup::EditAPath},
    {keys::ControlsGroup::FacingOrbitFormation, keys::ControlsGroup::Weapons},
}};

void show(const Pen& pen, const PanelsIn& in, PanelsOut& out);

}  // namespace vey_client::play::ui::panels::controls
