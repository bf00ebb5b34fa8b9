#pragma once
// The lock queries: which locks a ship holds or is making, whether one ship locks one target, and
// whether a ship can take another lock. A ship must lock an enemy before it fires on it.
//
//   weapons::locks_of(ship, view, held);                               // oldest first
//   if (const auto state = weapons::lock_on(ship, target, view)) …     // Making carries its made-at tick
//   if (weapons::locks_full(ship, view).full) …
//
// Every answer is read afresh from the picture's lock table, whose entries without a lock are
// never returned. Nothing fails: an unknown ship has no locks and no room for one. Main thread only.
#include <cstdint>
#include <optional>
#include <vector>

#include "vey-client/src/play/picture/ships.hpp"
#include "vey-client/src/play/ui/view.hpp"

namespace vey_client::play::ui::weapons {

using picture::SeenLock;
using vey_protocol::ShipId;

// The ship's locks, made and being made, sorted by the tick each began, then by target id, into a
// list the caller keeps (emptied first).
void locks_of(ShipId ship, const PictureView& view, std::vector<SeenLock>& held);
// How many locks `locks_of` gives, counted without a list.
[[nodiscard]] std::size_t locks_count(ShipId ship, const PictureView& view);

// The state of the ship's lock on the target (a lock being made carries the tick it will be made
// at); none when the pair holds no lock.
[[nodiscard]] std::optional<vey_protocol::LockState> lock_on(ShipId ship, ShipId target, const PictureView& view);

struct LocksFull {
  bool full;
  std::uint16_t capacity;
  friend bool operator==(const LocksFull&, const LocksFull&) = default;
};
// Full when the ship holds or makes as many locks as its class allows. The station class, a ship
// that is not seen and a class outside the list allow none, so such a ship is always full.
[[nodiscard]] LocksFull locks_full(ShipId ship, const PictureView& view);

// Whether the lock is made (else it is being made).
[[nodiscard]] inline bool made(const vey_protocol::LockState& state) {
  return std::holds_alternative<vey_protocol::lock_state::Held>(state);
}

}  // namespace vey_client::play::ui::weapons
