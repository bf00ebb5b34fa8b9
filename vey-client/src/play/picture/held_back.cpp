// Held-back salvos: a salvo whose launcher or target the client does not know yet keeps its launch
// record, its whole records and every record about its missiles until a ship becomes known, the
// target's track freezes or ends, or a later record finds it ready; then all of it is replayed.
#include <algorithm>

#include "vey-client/src/play/picture/missiles.hpp"

namespace vey_client::play::picture {

// A ship that is kept but still lacks a motion, its class or its team does not count as ready.
bool Missiles::launcher_ready(ShipId launcher, const MissileContext& context) const {
  const KeptShip* kept = context.kept->ship(launcher);
  return kept != nullptr && !kept->motions.empty() && kept->class_id && kept->team;
}

// One of three things is enough: the target is moving now, a freeze is found for the tick, or it
// has ended. A target that left in another way, with no freeze found, is not ready.
bool Missiles::target_ready(ShipId target, Tick tick, const MissileContext& context) const {
  if (context.ships != nullptr && context.ships->moving(target)) return true;
  if (context.kept->first_freeze(target, tick)) return true;
  const auto left = context.kept->left(target);
  return left && left->kind == KeptEnd::Kind::Ended;
}

// A chain's launch and its whole records share one entry. The target is set and indexed only when
// the entry is made, so unhold can find the index again under entry.target.
HeldBack& Missiles::back_entry(MissileId chain, ShipId target) {
  auto [entry, made] = held_back_.try_emplace(chain, HeldBack{.target = target});
  if (made) held_by_target_[target].insert(chain);
  return entry->second;
}

void Missiles::hold_launch(const vey_protocol::LaunchChain& record, Tick tick, const MissileContext& context) {
  const vey_protocol::Launch& launch = record.launch;
  const MissileId id = launch.missiles.first();
  // unhold gives these pins back with the same ships and the stored tick, so entry.tick must stay
  // the tick used here.
  context.kept->pin(launch.ship, tick);
  context.kept->pin(launch.target, tick);
  // Records already waiting for the ids of this launch move into the entry, so that they are held
  // and released with it.
  std::vector<Waiting::BlockEntry> taken = waiting_.take_block(id, last_member_id(launch));
  held_by_launcher_[launch.ship].insert(id);
  HeldBack& entry = back_entry(id, launch.target);
  entry.chain = record;
  entry.tick = tick;
  for (Waiting::BlockEntry& held : taken) entry.records.emplace_back(held.missile, held.tick, std::move(held.record));
}

void Missiles::hold_whole(const vey_protocol::MissileWhole& record, MissileId chain, Tick tick) {
  std::vector<Waiting::Entry> taken = waiting_.take(record.missile);
  HeldBack& entry = back_entry(chain, record.ship);
  entry.wholes.emplace_back(record, tick);
  for (Waiting::Entry& held : taken) entry.records.emplace_back(record.missile, held.first, std::move(held.second));
}

std::optional<HeldBack> Missiles::unhold(MissileId chain, const MissileContext& context) {
  const auto found = held_back_.find(chain);
  if (found == held_back_.end()) return std::nullopt;
  // Moved out before the erase, which destroys the stored entry; the index clean-up below still
  // needs its target and launch.
  HeldBack entry = std::move(found->second);
  held_back_.erase(found);
  unindex(held_by_target_, entry.target, chain);
  // An entry made only of whole records has no launcher index and no pins to undo.
  if (entry.chain) {
    unindex(held_by_launcher_, entry.chain->launch.ship, chain);
    context.kept->unpin(entry.chain->launch.ship, entry.tick);
    context.kept->unpin(entry.chain->launch.target, entry.tick);
  }
  // The records go back to the waiting table before resend runs, so a replay that holds the chain
  // again can take them from there.
  for (auto& [missile, tick, record] : entry.records) waiting_.wait(missile, tick, std::move(record));
  entry.records.clear();
  return entry;
}

// Whole records go first, then the launch, each with the tick it was held with rather than now.
void Missiles::resend(std::optional<HeldBack> entry, Tick now, const MissileContext& context, SceneChanges& changes) {
  if (!entry) return;
  for (const auto& [record, tick] : entry->wholes) whole(record, tick, now, context, changes);
  if (entry->chain) chain(*entry->chain, entry->tick, now, context, changes);
}

void Missiles::release(const std::set<MissileId>& chains, Tick now, const MissileContext& context,
                       SceneChanges& changes) {
  // A chain that is no longer held gives an empty entry, which resend skips.
  for (const MissileId chain : chains) resend(unhold(chain, context), now, context, changes);
}

void Missiles::ship_known(ShipId ship, Tick now, const MissileContext& context, SceneChanges& changes) {
  // A set of its own, because release changes both indexes as it goes. It also merges the two
  // roles: a chain held under this ship as launcher and as target is replayed once.
  std::set<MissileId> chains = held_by_target(ship);
  if (const auto found = held_by_launcher_.find(ship); found != held_by_launcher_.end()) {
    chains.insert(found->second.begin(), found->second.end());
  }
  release(chains, now, context, changes);
}

void Missiles::lock_break(ShipId ship, const ShipMotion& motion, Tick tick, Tick now, const MissileContext& context,
                          SceneChanges& changes) {
  missile_lock_break(changes, ship, tick, motion);
  // The freeze must be kept before the release, since target_ready looks for it when deciding
  // whether the target is known.
  context.kept->freeze(ship, tick, motion);
  release(held_by_target(ship), now, context, changes);
}

void Missiles::wait(MissileId missile, Tick tick, WaitingRecord record) {
  // Finds the held chain with the greatest id not above the missile's. With chains 10 and 20 held,
  // missile 13 stops at 20 and steps back to 10; it joins that entry if the launch covers 13 or a
  // whole record names it, and otherwise goes to the waiting table. A missile below the first held
  // chain goes there directly.
  auto found = held_back_.upper_bound(missile);
  if (found != held_back_.begin()) {
    HeldBack& entry = std::prev(found)->second;
    const bool in_launch = entry.chain && in_block(entry.chain->launch, missile);
    const bool whole = std::ranges::any_of(entry.wholes, [missile](const auto& w) { return w.first.missile == missile; });
    if (in_launch || whole) {
      entry.records.emplace_back(missile, tick, std::move(record));
      return;
    }
  }
  waiting_.wait(missile, tick, std::move(record));
}

}  // namespace vey_client::play::picture
