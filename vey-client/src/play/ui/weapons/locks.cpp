/*
 * Answers lock questions by reading the picture's table of (locker, target) pairs, and keeps no
 * state between calls. An entry may stand in the table without a lock state, so each query tests
 * the state as well as the pair. Questions about all of a ship's locks walk the whole table, while
 * the question about one pair is a direct lookup.
 */
#include "vey-client/src/play/ui/weapons/locks.hpp"

#include <algorithm>

namespace vey_client::play::ui::weapons {

std::size_t locks_count(ShipId ship, const PictureView& view) {
  std::size_t count = 0;
  for (const auto& [pair, lock] : view.contents().ships.pair_locks()) count += pair.first == ship && lock.state ? 1 : 0;
  return count;
}

void locks_of(ShipId ship, const PictureView& view, std::vector<SeenLock>& held) {
  held.clear();
  for (const auto& [pair, lock] : view.contents().ships.pair_locks()) {
    if (pair.first == ship && lock.state) held.push_back(SeenLock{*lock.state, pair.first, pair.second, lock.since});
  }
  // The table holds one entry per (locker, target), so (since, target) is a total order here.
  std::ranges::sort(held, [](const SeenLock& a, const SeenLock& b) {
    return std::pair(a.since, a.target) < std::pair(b.since, b.target);
  });
}

std::optional<vey_protocol::LockState> lock_on(ShipId ship, ShipId target, const PictureView& view) {
  const auto& table = view.contents().ships.pair_locks();
  const auto found = table.find({ship, target});
  if (found == table.end()) return std::nullopt;
  // The entry's state may itself be empty, so a pair in the table without a lock gives none, just
  // as a missing pair does.
  return found->second.state;
}

LocksFull locks_full(ShipId ship, const PictureView& view) {
  const picture::Contents& contents = view.contents();
  // Stays 0 when any lookup below fails, and 0 locks against a capacity of 0 already count as
  // full.
  std::uint16_t capacity = 0;
  if (const auto seen = contents.ships.seen(ship, contents.viewer)) {
    if (const vey_protocol::ShipClass* ship_class = contents.classes.find(seen->class_id)) {
      if (const auto* kind = std::get_if<vey_protocol::class_kind::Ship>(&ship_class->kind)) {
        capacity = kind->locks.max_locks.value();
      }
    }
  }
  std::size_t count = 0;
  for (const auto& [pair, lock] : contents.ships.pair_locks()) count += pair.first == ship && lock.state ? 1 : 0;
  return LocksFull{count >= capacity, capacity};
}

}  // namespace vey_client::play::ui::weapons
