#pragma once
// The radial menu: the in-match context menu, a ring of labelled entries around a small hub,
// opened for one ship, rock or volley. Entry 0 sits straight above the hub and the others follow
// clockwise at equal angles; each entry carries an `Act` (or none).
//
//   ui.open_radial(item, /*from_panel=*/false, in, x, y);     // a right press over an item
//   if (auto hot = ui.hover.radial->hot(x, y)) pick(ui.hover.radial->entries[*hot]);
//   ui.hover.radial->paint(context, x, y);                          // once a frame while open
//
// When a pick, a close or a rebuild happens is the frame's business; this module fixes what the
// menu holds, which entries it offers, how the hot entry is chosen and how the menu looks. The
// entry directions are made by turning (0, −1) by 2π/n again and again, both for the hit zones and
// for the drawn places, so the two always agree.
#include <optional>
#include <string>
#include <vector>

#include "vey-client/src/play/ui/act.hpp"
#include "vey-client/src/play/ui/item.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::ui {
class PictureView;
class Ui;
}  // namespace vey_client::play::ui

namespace vey_client::play::ui::radial {

// The entries' labels.
inline constexpr std::string_view kSelect = "Select";
inline constexpr std::string_view kJoinFormation = "Join formation";
inline constexpr std::string_view kApproach = "Approach";
inline constexpr std::string_view kFollow = "Follow";
inline constexpr std::string_view kOrbit = "Orbit";
inline constexpr std::string_view kPointTo = "Point to";
inline constexpr std::string_view kFocus = "Focus";

// The toolkit layer the menu paints on, one step below the cursor's.
inline constexpr pass::Layer kLayer{pass::Order::Foreground, "radial"};
// Pointer places nearer the hub than this (logical pixels) point at no entry.
inline constexpr float kDeadZone = 24.0f;
inline constexpr float kHubRadius = 22.0f;
inline constexpr float kEntryDistance = 66.0f;
// How far a menu opened from a panel keeps its hub from the screen's edges.
inline constexpr float kEdgeX = 140.0f;
inline constexpr float kEdgeY = 95.0f;

// One entry: its label and what picking it does; without an act, picking it only closes the menu
// (and applies the item to select).
struct Entry {
  std::string label;
  std::optional<Act> act;
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct Radial {
  std::vector<Entry> entries;
  Item item;  // what the menu was opened for
  // When present, picking any entry first makes it the selected item.
  std::optional<Item> item_to_select;
  pass::Vec2 centre;

  // The entry the pointer points at: none inside the dead zone or without entries; of two equally
  // near directions the later entry.
  [[nodiscard]] std::optional<std::size_t> hot(float x, float y) const;
  // The hub, then each entry's box and label and, for the hot entry, the line from the hub.
  void paint(pass::UiContext& context, float x, float y) const;
};

// The entries for `item` under the current selection, in order: "Select" and "Join formation" for
// another own ship, the lock entries for an enemy ship, the item commands' acts, "Focus" last.
[[nodiscard]] std::vector<Entry> entries(const Item& item, const Ui& ui, const PictureView& view);

}  // namespace vey_client::play::ui::radial

namespace vey_client::play::ui {
using radial::Entry;
using radial::Radial;
}  // namespace vey_client::play::ui
