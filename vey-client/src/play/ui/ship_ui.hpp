#pragma once
// The UI's own state for one of the viewer's ships, made with these defaults when first needed
// and dropped by the frame when the picture no longer holds the ship.
//
//   ShipUi& own = ui.watch.ships[ship];
//   own.remember(previous_movement);   // before a path edit goes out; none: nothing to undo to
//   own.salvo = 4;
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "protocol/src/orders.hpp"

namespace vey_client::play::ui {

// Undo steps kept per ship.
inline constexpr std::size_t kMaxUndo = 30;

// The lock chosen as the ship's active target, and the tick the lock began.
struct ActiveTarget {
  vey_protocol::ShipId target;
  vey_protocol::Tick since;
  friend bool operator==(const ActiveTarget&, const ActiveTarget&) = default;
};

struct ShipUi {
  // The ship's earlier movements, newest at the back. An empty slot stands for an edit that had
  // nothing to go back to, so that one undo step always matches one sent edit.
  std::deque<std::optional<vey_protocol::Movement>> movements;
  // The facing of the last waypoint of the ship's newest path.
  std::optional<vey_protocol::Facing> end_facing;
  std::optional<ActiveTarget> active_target;
  // Set by the salvo steps; 0 until the player steps it.
  std::uint16_t salvo = 0;

  // Pushes an undo step; the oldest goes once 30 are kept.
  void remember(std::optional<vey_protocol::Movement> movement) {
    movements.push_back(std::move(movement));
    while (movements.size() > kMaxUndo) movements.pop_front();
  }
};

}  // namespace vey_client::play::ui
