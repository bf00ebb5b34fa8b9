/*
 * Holds early missile records under two indexes: by missile for lookup and removal, by tick for
 * expiry. `wait` writes both, but the take methods clear only the missile side, so `drop_past`
 * must cope with tick entries whose records have already left. A missile whose list runs empty is
 * erased, which keeps `empty()` truthful.
 */
#include "vey-client/src/play/picture/waiting.hpp"

#include <algorithm>
#include <limits>

namespace vey_client::play::picture {

void Waiting::wait(MissileId missile, Tick tick, WaitingRecord record) {
  by_missile_[missile].emplace_back(tick, std::move(record));
  by_tick_[tick].push_back(missile);
}

std::vector<Waiting::Entry> Waiting::take(MissileId missile) {
  const auto found = by_missile_.find(missile);
  if (found == by_missile_.end()) return {};
  std::vector<Entry> entries = std::move(found->second);
  by_missile_.erase(found);
  return entries;
}

std::vector<std::pair<Tick, HandOn>> Waiting::take_hand_ons(MissileId missile) {
  const auto found = by_missile_.find(missile);
  if (found == by_missile_.end()) return {};
  std::vector<std::pair<Tick, HandOn>> hand_ons;
  std::vector<Entry> kept;
  for (Entry& entry : found->second) {
    if (auto* burnout = std::get_if<waiting_record::Burnout>(&entry.second)) {
      hand_ons.emplace_back(entry.first, *burnout);
    } else if (auto* firing = std::get_if<waiting_record::Firing>(&entry.second)) {
      hand_ons.emplace_back(entry.first, *firing);
    } else {
      kept.push_back(std::move(entry));
    }
  }
  // With no end record left the key must go too, since an empty list would still count as a
  // waiting missile.
  if (kept.empty()) {
    by_missile_.erase(found);
  } else {
    found->second = std::move(kept);
  }
  return hand_ons;
}

std::vector<Waiting::BlockEntry> Waiting::take_block(MissileId first, MissileId last) {
  std::vector<BlockEntry> block;
  if (last < first) return block;
  auto it = by_missile_.lower_bound(first);
  while (it != by_missile_.end() && it->first <= last) {
    for (Entry& entry : it->second) block.push_back(BlockEntry{it->first, entry.first, std::move(entry.second)});
    it = by_missile_.erase(it);
  }
  return block;
}

// The span borrows the stored list: adding to, taking or expiring this missile's records can
// invalidate it.
std::span<const Waiting::Entry> Waiting::for_missile(MissileId missile) const {
  const auto found = by_missile_.find(missile);
  if (found == by_missile_.end()) return {};
  return found->second;
}

void Waiting::drop_past(Tick now) {
  constexpr Tick kLargestExpiring = std::numeric_limits<Tick>::max() - kWaitingTicks;
  while (!by_tick_.empty()) {
    const auto oldest = by_tick_.begin();
    const Tick tick = oldest->first;
    // A record at tick 100 stays while `now` is 124 and goes at 125. The first test keeps the sum
    // from overflowing, and as ticks ascend, the first unexpired one ends the loop.
    if (tick > kLargestExpiring || !(tick + kWaitingTicks < now)) break;
    for (const MissileId missile : oldest->second) {
      const auto found = by_missile_.find(missile);
      // The missile's records were taken earlier, or a duplicate in this tick's list already
      // removed them.
      if (found == by_missile_.end()) continue;
      // Matches the tick because the missile may have later records that must go on waiting.
      std::erase_if(found->second, [tick](const Entry& entry) { return entry.first == tick; });
      if (found->second.empty()) by_missile_.erase(found);
    }
    by_tick_.erase(oldest);
  }
}

bool Waiting::has_gone(MissileId missile) const {
  return std::ranges::any_of(for_missile(missile), [](const Entry& entry) {
    return std::holds_alternative<waiting_record::Gone>(entry.second);
  });
}

std::optional<Tick> Waiting::earliest_burnout(MissileId missile) const {
  std::optional<Tick> earliest;
  for (const Entry& entry : for_missile(missile)) {
    // Arrival order need not be tick order, so the whole list is compared.
    if (std::holds_alternative<waiting_record::Burnout>(entry.second) && (!earliest || entry.first < *earliest)) {
      earliest = entry.first;
    }
  }
  return earliest;
}

}  // namespace vey_client::play::picture
