#pragma once
// The overview panel at the right edge, under the selected-item panel when that is shown: the
// enemy contacts nearest first (owner, how many own ships each is locking, distance, the selected
// ship's lock on it), then the volleys in flight. Its heading counts the contacts and the enemy
// volleys inbound at the viewer's ships. Every row answers clicks through `row_clicks`.
//
//   overview::show(pen, in, in.pick_banner, item_panel, out);
//
// The height is capped so that 250 points stay free at the bottom of the screen; on a window too
// short for that the panel has no height and is neither painted nor reported. Nothing fails: an
// unknown class reads "a ship", an unknown owner "?".
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vey-client/src/play/ui/panels/pen.hpp"
#include "vey-client/src/play/ui/tactical/locks.hpp"

namespace vey_client::play::ui::panels::overview {

inline constexpr float kWidth = 304.0f;
inline constexpr float kRow = 22.0f;
inline constexpr float kHeadingStep = 17.0f;
inline constexpr float kFreeBelow = 250.0f;

// What the rows read once a frame.
struct Reads {
  std::string distance_tip;                      // "Distance from {}", or from the camera's pivot
  std::vector<picture::SeenLock> enemy_locks;    // on the viewer's ships
  std::vector<picture::SeenLock> selected_locks; // the selected ship's, oldest first
  std::optional<vey_protocol::ShipId> active;    // the selected ship's active target
  tactical::ShipSet own;                         // room for the viewer's ships

  [[nodiscard]] static Reads of(const PanelsIn& in);
  // Reads this frame's over the last's, keeping the lists' and the tip's room.
  void read(const PanelsIn& in);
  // The same with the frame's enemy locks on the viewer's ships as the panels made them
  // (`frame_locks`).
  void read(const PanelsIn& in, std::span<const picture::SeenLock> frame_enemy_locks);
};

// The panel's rectangle for `contacts` and `volleys` rows, under the item panel when there is one.
// A height the cap takes below zero counts as 0.
[[nodiscard]] Rect rect(Rect screen, std::optional<Rect> item, std::size_t contacts, std::size_t volleys);

// The selected ship's lock on `contact` in words, with its colour and tip: "◆ ACTIVE", "LOCKED" or
// "◐ {:.1} s"; none without a lock.
struct LockWord {
  std::string text;
  Premul colour;
  std::string_view tip;
  friend bool operator==(const LockWord&, const LockWord&) = default;
};
[[nodiscard]] std::optional<LockWord> lock_word(const Reads& reads, vey_protocol::ShipId contact,
                                                vey_render::view::RenderTime time);

void show(const Pen& pen, const PanelsIn& in, const std::optional<PickLook>& banner, std::optional<Rect> item,
          PanelsOut& out);

}  // namespace vey_client::play::ui::panels::overview
