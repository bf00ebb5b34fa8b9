/*
 * Keeps a short motion history per ship and forgets it as time moves on. Pushed motions, ends and
 * appearances raise one shared newest tick, and prune_gone measures a gone ship's age against it.
 * Pins live outside the ship entries and hold back both the trimming in push and the forgetting in
 * prune_gone. Forgetting clears a ship's motions alone, so its end, class, team and frozen motions
 * stay readable.
 */
#include "vey-client/src/play/picture/kept.hpp"

#include <algorithm>
#include <limits>

namespace vey_client::play::picture {

std::size_t in_force(const std::deque<ShipMotion>& motions, Tick tick) {
  // The search needs the ascending order that push keeps. With motions at ticks 5 and 9, tick 7
  // gives 1 and tick 9 gives 2.
  const auto after = std::upper_bound(motions.begin(), motions.end(), tick,
                                      [](Tick t, const ShipMotion& m) { return t < m.tick; });
  return static_cast<std::size_t>(after - motions.begin());
}

const ShipMotion* motion_in_force(const std::deque<ShipMotion>& motions, Tick tick) {
  if (motions.empty()) return nullptr;
  const std::size_t n = in_force(motions, tick);
  return &motions[n == 0 ? 0 : n - 1];
}

void KeptSecond::push(ShipId ship, const ShipMotion& motion) {
  KeptShip& kept = ships_[ship];
  if (!kept.motions.empty() && kept.motions.back().tick == motion.tick) {
    kept.motions.back() = motion;
  } else if (!kept.motions.empty() && kept.motions.back().tick > motion.tick) {
    return;
  } else {
    kept.motions.push_back(motion);
  }
  // The motion in force at the keep tick must survive, so trimming tests the second entry: after a
  // push at 100 keep is 76, and of 70, 75 and 80 just 70 goes. Early ticks clamp keep to 0.
  Tick keep = motion.tick < kKeepTicks ? 0 : motion.tick - kKeepTicks;
  if (const auto pinned = pins_.find(ship); pinned != pins_.end() && !pinned->second.empty()) {
    keep = std::min(keep, pinned->second.begin()->first);
  }
  while (kept.motions.size() >= 2 && kept.motions[1].tick <= keep) kept.motions.pop_front();
  raise_newest(motion.tick);
  prune_gone();
}

void KeptSecond::raise_newest(Tick tick) { newest_ = newest_ ? std::max(*newest_, tick) : tick; }

void KeptSecond::prune_gone() {
  if (!newest_) return;
  constexpr Tick kLargestExpiring = std::numeric_limits<Tick>::max() - kKeepTicks;
  for (auto it = gone_.begin(); it != gone_.end();) {
    const auto [tick, ship] = *it;
    // The set is ordered by tick, so the first entry not yet due ends the scan. An end at 100 is
    // due once newest reaches 125. The first test keeps the sum from overflowing.
    if (tick > kLargestExpiring || !(tick + kKeepTicks < *newest_)) break;
    // A pinned ship stays in the gone set, so a later prune can still clear it once the pins are
    // lifted.
    if (pins_.contains(ship)) {
      ++it;
      continue;
    }
    if (const auto found = ships_.find(ship); found != ships_.end()) found->second.motions.clear();
    it = gone_.erase(it);
  }
}

void KeptSecond::pin(ShipId ship, Tick tick) {
  std::uint32_t& count = pins_[ship][tick];
  if (count != std::numeric_limits<std::uint32_t>::max()) ++count;
}

void KeptSecond::unpin(ShipId ship, Tick tick) {
  const auto found = pins_.find(ship);
  if (found == pins_.end()) return;
  const auto at = found->second.find(tick);
  if (at == found->second.end()) return;
  if (--at->second == 0) found->second.erase(at);
  if (found->second.empty()) pins_.erase(found);
}

void KeptSecond::freeze(ShipId ship, Tick tick, const ShipMotion& motion) {
  // The first freeze at a tick stands; another for the same tick changes nothing.
  ships_[ship].frozen.try_emplace(tick, motion);
}

std::optional<std::pair<Tick, ShipMotion>> KeptSecond::first_freeze(ShipId ship, Tick tick) const {
  const KeptShip* kept = this->ship(ship);
  if (kept == nullptr) return std::nullopt;
  const auto found = kept->frozen.lower_bound(tick);
  if (found == kept->frozen.end()) return std::nullopt;
  return *found;
}

std::optional<KeptEnd> KeptSecond::left(ShipId ship) const {
  const KeptShip* kept = this->ship(ship);
  return kept == nullptr ? std::nullopt : kept->left;
}

void KeptSecond::end(ShipId ship, KeptEnd end, const std::optional<ShipMotion>& final_motion) {
  KeptShip& kept = ships_[ship];
  // The old entry is keyed by the old end tick, so it must go before left is overwritten, or it
  // would linger.
  if (kept.left) gone_.erase({kept.left->tick, ship});
  kept.left = end;
  if (final_motion) freeze(ship, end.tick, *final_motion);
  gone_.emplace(end.tick, ship);
  raise_newest(end.tick);
  prune_gone();
}

void KeptSecond::appeared(ShipId ship, Tick tick, vey_protocol::ClassId class_id, std::uint8_t team) {
  raise_newest(tick);
  KeptShip& kept = ships_[ship];
  kept.class_id = class_id;
  kept.team = team;
  if (kept.left && kept.left->tick < tick) {
    gone_.erase({kept.left->tick, ship});
    kept.left.reset();
  }
}

const KeptShip* KeptSecond::ship(ShipId ship) const {
  const auto found = ships_.find(ship);
  return found == ships_.end() ? nullptr : &found->second;
}

}  // namespace vey_client::play::picture
