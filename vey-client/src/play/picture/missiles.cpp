/*
 * Turns salvo and missile records into scene changes while tracking which members are live, still
 * to launch or gone. A launch record puts its future members in a queue ordered by tick, which
 * advance drains, and leaves the past ones to catch_up. Both paths, like whole records, end in
 * hand_on, which writes the missile to the scene, replays what waited for it and marks it live.
 * Before that, admits or a like test weighs a record against what is already known. After members
 * are launched or removed, settle drops a chain that has nothing left to do.
 */
#include "vey-client/src/play/picture/missiles.hpp"

#include <algorithm>
#include <limits>

#include "vey-client/src/play/picture/flight.hpp"
#include "vey-client/src/play/picture/volley_walk.hpp"

namespace vey_client::play::picture {
namespace {

using vey_protocol::Launch;

// The tick just after a launch's last member leaves, saturating.
Tick run_end(const Launch& launch) {
  // Members count from 0, so asking for member number count gives the tick one step past the last.
  const auto end = member_tick(launch, launch.missiles.count());
  return end ? *end : std::numeric_limits<Tick>::max();
}

std::uint64_t end_id(const Launch& launch) {
  const std::uint64_t first = launch.missiles.first().value();
  const std::uint64_t count = launch.missiles.count();
  // First id 10 with 4 missiles gives 14. A sum that would overflow gives 0 instead of wrapping
  // round to a small id that might match another launch.
  return count > std::numeric_limits<std::uint64_t>::max() - first ? 0 : first + count;
}

// W's state as the renderer takes a volley member.
catch_up::Flying flying_of(const vey_protocol::MissileWhole& record, MissileId chain, Tick tick,
                           const std::optional<Freeze>& target_motion, std::uint8_t team) {
  vey_shader_common::MissileState state{};
  state.phase = static_cast<std::uint32_t>(record.phase);
  state.position = record.position.grid();
  state.velocity = vey_shader_common::Float3{static_cast<float>(record.velocity.x) * vey_shader_common::MissileVelocity::kStep,
                                             static_cast<float>(record.velocity.y) * vey_shader_common::MissileVelocity::kStep,
                                             static_cast<float>(record.velocity.z) * vey_shader_common::MissileVelocity::kStep};
  // A record without fuel means a missile that does not run out, so it gets the unlimited value
  // rather than zero.
  state.fuel = record.fuel ? static_cast<float>(*record.fuel) : flight::kUnlimitedFuel;
  state.launch_tick = static_cast<std::uint32_t>(record.launched);
  state.expiry_tick = static_cast<std::uint32_t>(record.expires);
  return catch_up::Flying{.attached = target_motion.has_value(),
                          .freeze = target_motion,
                          .state = state,
                          .missile = record.missile,
                          .chain = chain,
                          .target = record.ship,
                          .at = tick,
                          .class_id = record.class_id,
                          .team = team,
                          .launch_tick = static_cast<std::uint32_t>(record.launched)};
}

// How many chains a volley walk steps over before it searches the table instead.
constexpr int kWalkSteps = 4;

}  // namespace

std::optional<std::pair<Launch, Launch>> newest_run(std::span<const Launch> launches) {
  if (launches.empty()) return std::nullopt;
  const Launch* newest = &launches.front();
  for (const Launch& launch : launches) {
    // Pairs compare by tick first and by first id on a tie, so the answer does not hang on the
    // order of the list.
    if (std::pair(launch.at, launch.missiles.first()) > std::pair(newest->at, newest->missiles.first())) {
      newest = &launch;
    }
  }
  // The run is walked backward, a launch a step: the one whose block ends just before the step's,
  // the first such in the list. A ship's launches are few, so each step scans them all, which
  // makes no index on the heap (the panels ask this of every ship every frame).
  const Launch* start = newest;
  // If A holds ids 10 to 13 and ends its run at tick 120, and B starts at id 14 on tick 120 with
  // the same ship and value, the walk steps from B to A. The step bound ends the walk whatever the
  // records link to.
  for (std::size_t steps = 0; steps < launches.size(); ++steps) {
    const Launch* before = nullptr;
    for (const Launch& l : launches) {
      if (end_id(l) == start->missiles.first().value() && l.ship == start->ship && l.value == start->value &&
          run_end(l) == start->at) {
        before = &l;
        break;
      }
    }
    if (before == nullptr) break;
    start = before;
  }
  return std::pair(*newest, *start);
}

void Missiles::index(ShipSets& sets, ShipId ship, MissileId chain) { sets[ship].insert(chain); }

void Missiles::unindex(ShipSets& sets, ShipId ship, MissileId chain) {
  const auto found = sets.find(ship);
  if (found == sets.end()) return;
  found->second.erase(chain);
  if (found->second.empty()) sets.erase(found);
}

HeldChain* Missiles::chain_of(MissileId missile) {
  // Chains are keyed by first id, so the owner can only be the last chain starting at or before
  // the missile. With chains 10 and 20, missile 13 finds 20 and steps back to 10. The live check
  // then rejects ids that are past the chain's end or not flying.
  auto found = chains_.map().upper_bound(missile);
  if (found == chains_.map().begin()) return nullptr;
  --found;
  return found->second.live.contains(missile) ? &found->second : nullptr;
}

const HeldChain* Missiles::chain_of(MissileId missile) const {
  return const_cast<Missiles*>(this)->chain_of(missile);
}

std::optional<Live> Missiles::live_of(MissileId missile) const {
  const HeldChain* chain = chain_of(missile);
  if (chain == nullptr) return std::nullopt;
  return chain->live.at(missile);
}

bool Missiles::admits(MissileId missile, Incoming incoming, Tick tick, std::uint32_t why) const {
  const std::optional<Live> live = live_of(missile);
  switch (incoming) {
    // A known end blocks the launch even when it arrived first, so a missile already reported gone
    // does not appear afterwards.
    case Incoming::Launch: return !live && !waiting_.has_gone(missile);
    case Incoming::Whole: {
      for (const auto& [at, record] : waiting_.for_missile(missile)) {
        if (const auto* gone = std::get_if<waiting_record::Gone>(&record)) {
          // An end for a reason other than the launcher's going bars the whole at whatever tick it
          // came. A launcher-gone end bars it only at the whole's tick or later, so a newer whole
          // overrides it.
          if (at >= tick || why_word(gone->why) != kLauncherGoneWhy) return false;
        }
      }
      // A whole replaces a member the client launched itself, but replaces an earlier whole only
      // when strictly newer, so a repeat at the same tick does nothing.
      return !live || live->kind == Live::Kind::Launched || live->tick < tick;
    }
    case Incoming::Gone:
      if (why != kLauncherGoneWhy) return true;
      // A whole newer than the launcher's end shows the missile still flying: with a whole at tick
      // 50, a launcher-gone at 40 is refused and one at 50 is let through.
      return !live || live->kind == Live::Kind::Launched || live->tick <= tick;
  }
  return false;
}

void Missiles::settle(MissileId chain) {
  // A salvo awaiting catch_up may have no live or scheduled members yet, but its chain must stay
  // because catch_up hands members only to chains still in the table.
  if (std::ranges::any_of(catching_, [chain](const Salvo& s) { return s.chain && s.chain->launch.missiles.first() == chain; })) {
    return;
  }
  const auto found = chains_.map().find(chain);
  if (found == chains_.map().end() || !found->second.live.empty() || !found->second.unlaunched.empty()) return;
  // The launcher index lists just chains with a launch record, so one built from a whole has no
  // entry to remove.
  if (found->second.chain.chain) unindex(chains_by_launcher_, found->second.chain.chain->launch.ship, chain);
  chains_.map().erase(found);
}

void Missiles::unschedule(HeldChain& held, MissileId chain, std::uint32_t k) {
  // A member that was not scheduled has no queue entry, and without a launch record there is no
  // tick to find one by.
  if (held.unlaunched.erase(k) == 0 || !held.chain.chain) return;
  if (const auto at = member_tick(held.chain.chain->launch, k)) queue_.erase({*at, chain, k});
}

void Missiles::hand_on(MissileId chain, MissileId missile, Live live, SceneChanges& changes, const auto& write) {
  const auto found = chains_.map().find(chain);
  if (found == chains_.map().end()) return;
  // The missile is written first, so the burnouts and shots replayed below come after it in the
  // scene changes.
  write();
  for (const auto& [tick, hand] : waiting_.take_hand_ons(missile)) {
    if (const auto* burnout = std::get_if<waiting_record::Burnout>(&hand)) {
      missile_burnout(changes, burnout->missile, tick);
    } else {
      const vey_protocol::PdFire& fire = std::get<waiting_record::Firing>(hand).fire;
      const auto ship = firings_.find(fire.mount.ship);
      if (ship == firings_.end()) continue;
      const auto mount = ship->second.find(fire.mount.mount);
      // A waiting shot is replayed only if its mount has not fired since: a shot from tick 30 is
      // dropped when the mount's newest is 35. A ship whose firings were forgotten replays none.
      if (mount != ship->second.end() && mount->second <= tick) pd_fired(changes, fire, tick);
    }
  }
  found->second.live.insert_or_assign(missile, live);
}

void Missiles::chain(const vey_protocol::LaunchChain& record, Tick tick, Tick now, const MissileContext& context,
                     SceneChanges& changes) {
  const Launch& launch = record.launch;
  const MissileId id = launch.missiles.first();
  // A repeated launch record is ignored. A chain built from a whole goes on, since this record
  // brings the launch data it lacks.
  if (const auto found = chains_.map().find(id); found != chains_.map().end() && found->second.chain.kind != Salvo::Kind::FromWhole) {
    return;
  }
  if (const auto held = held_back_.find(id); held != held_back_.end() && held->second.chain) return;
  if (!launcher_ready(launch.ship, context) || !target_ready(launch.target, tick, context)) {
    hold_launch(record, tick, context);
    return;
  }
  // What was held back is taken out here but resent only at the end, when the chain is in the
  // table for those records to find.
  std::optional<HeldBack> entry = unhold(id, context);

  KeptSecond& kept = *context.kept;
  const KeptShip* launcher = kept.ship(launch.ship);
  std::optional<Freeze> freeze = kept.first_freeze(launch.target, tick);
  // A freeze later than now is not applied yet, so the salvo starts as a plain launch.
  if (freeze && freeze->first > now) freeze.reset();
  // Reading the launcher's class and team without a check relies on launcher_ready having passed
  // above.
  const Salvo salvo{.kind = freeze ? Salvo::Kind::Frozen : Salvo::Kind::Launched,
                    .freeze = freeze,
                    .chain = record,
                    .tick = tick,
                    .class_id = *launcher->class_id,
                    .team = *launcher->team,
                    .target = launch.target};
  chain_launched(changes, salvo);
  const Tick end = launcher->left ? launcher->left->tick : std::numeric_limits<Tick>::max();

  // An existing entry is kept, with the live members that wholes gave it, and only its salvo is
  // replaced on the next line.
  HeldChain& held = chains_.map().try_emplace(id, HeldChain{.chain = salvo}).first->second;
  held.chain = salvo;
  for (std::uint32_t k = 0; k < members(launch); ++k) {
    const auto missile = member_id(launch, k);
    if (!missile) break;
    const auto at = member_tick(launch, k);
    if (!at) continue;
    // Members due by now are left to catch_up, and those after the launcher's end are not
    // scheduled. With now 100 and an end at 105, members at 98, 102 and 106 leave just 102 queued.
    if (*at > now && *at <= end && !held.live.contains(*missile)) {
      held.unlaunched.insert(k);
      queue_.emplace(*at, id, k);
    }
  }

  index(chains_by_launcher_, launch.ship, id);
  std::vector<Launch>& launches = launches_[launch.ship];
  if (std::ranges::none_of(launches, [&](const Launch& l) { return l.missiles.first() == id; })) {
    launches.push_back(launch);
  }
  if (const auto run = newest_run(launches)) {
    const Tick start = run->second.at;
    // Launches before the newest run cannot change the answer of last_launch, so dropping them
    // keeps the list short for the repeated scans in newest_run.
    std::erase_if(launches, [start](const Launch& l) { return l.at < start; });
  }

  // Before the first launch tick there is nothing to catch up. Settling at once removes a chain
  // with no members to come, as when the launcher left before the salvo began.
  if (now < launch.at) {
    settle(id);
  } else {
    catching_.push_back(salvo);
  }
  resend(std::move(entry), now, context, changes);
}

void Missiles::whole(const vey_protocol::MissileWhole& record, Tick tick, Tick now, const MissileContext& context,
                     SceneChanges& changes) {
  const MissileId missile = record.missile;
  // A member past a volley's room does not exist, as for a launch record's members.
  if (missile.value() <= record.index || record.index >= kMaxSalvoMembers) {
    unplaced_.count(Unplaced::of(Unplaced::Kind::WholeOffset));
    return;
  }
  const MissileId chain = *MissileId::make(missile.value() - record.index);
  // The record waits only if its chain is unknown and it must rely on kept motion of a target that
  // is not ready. One that carries its target's motion can be placed at once.
  if (!chains_.map().contains(chain) && !record.target_motion && !target_ready(record.ship, tick, context)) {
    hold_whole(record, chain, tick);
    return;
  }
  std::optional<HeldBack> entry = unhold(chain, context);
  // The lambda lets each refusal return early and still reach the resend below, so records taken
  // out of the held-back entry are not lost.
  [&] {
    if (!admits(missile, Incoming::Whole, tick)) return;
    const auto team = context.viewer && context.lobby != nullptr && context.ships != nullptr
                          ? player_team(*context.viewer, *context.lobby, *context.ships)
                          : std::nullopt;
    if (!team) {
      unplaced_.count(Unplaced::of(Unplaced::Kind::WholeNoTeam));
      return;
    }
    const std::uint8_t team_of_missile = *team == vey_protocol::Team::Alpha ? 1 : 0;
    if (record.manoeuvre) {
      const vey_protocol::ShipClass* ship_class =
          context.classes == nullptr ? nullptr : context.classes->find(record.class_id);
      const bool body = ship_class != nullptr && context.bodies != nullptr &&
                        context.bodies->contains(ship_class->asset) && context.bodies->at(ship_class->asset) != nullptr;
      // A manoeuvring missile needs its class's body file; without one it is counted as unplaced
      // rather than drawn.
      if (!body) {
        unplaced_.count(Unplaced::of(Unplaced::Kind::WholeNoBody));
        return;
      }
    }
    std::optional<Freeze> target_motion;
    // Motion sent with the record wins over a kept freeze, and a kept freeze counts only once its
    // tick has come.
    if (record.target_motion) {
      target_motion = Freeze{record.target_motion->from, motion_of(*record.target_motion)};
    } else if (auto freeze = context.kept->first_freeze(record.ship, tick); freeze && freeze->first <= now) {
      target_motion = freeze;
    }
    // An existing chain keeps its salvo. Only a new one is marked as built from a whole, with no
    // launch record.
    auto held = chains_.map().try_emplace(chain, HeldChain{.chain = Salvo{.kind = Salvo::Kind::FromWhole,
                                                                     .freeze = std::nullopt,
                                                                     .chain = std::nullopt,
                                                                     .tick = tick,
                                                                     .class_id = record.class_id,
                                                                     .team = team_of_missile,
                                                                     .target = record.ship}}).first;
    // The whole already places this member. Left scheduled, it would keep the chain from settling
    // until its launch tick, even if the missile ended sooner.
    unschedule(held->second, chain, record.index);
    const catch_up::Flying flying = flying_of(record, chain, tick, target_motion, team_of_missile);
    hand_on(chain, missile, Live{Live::Kind::Whole, tick}, changes, [&] { volley_flying(changes, flying); });
  }();
  resend(std::move(entry), now, context, changes);
}

void Missiles::gone(MissileId missile, const vey_protocol::MissileGoneWhy& why, Tick tick, SceneChanges& changes) {
  // The end is recorded before the checks, so it is kept even when the missile is not live and can
  // bar a launch or whole that arrives later.
  wait(missile, tick, waiting_record::Gone{why});
  const std::uint32_t word = why_word(why);
  if (!admits(missile, Incoming::Gone, tick, word)) return;
  if (chain_of(missile) == nullptr) return;
  // This repeats the lookup of chain_of to get the key; the check above ensures there is a chain
  // to step back to.
  const MissileId chain = std::prev(chains_.map().upper_bound(missile))->first;
  chains_.map().at(chain).live.erase(missile);
  missile_gone(changes, word, missile, tick);
  settle(chain);
}

void Missiles::launcher_gone(ShipId ship, Tick end, SceneChanges& changes) {
  launches_.erase(ship);
  const auto found = chains_by_launcher_.find(ship);
  if (found == chains_by_launcher_.end()) return;
  // The set is copied because settle may remove ids from it, or erase it altogether, during the
  // loop.
  const std::set<MissileId> launched = found->second;
  for (const MissileId id : launched) {
    const auto held = chains_.map().find(id);
    if (held == chains_.map().end() || !held->second.chain.chain) continue;
    const Launch& launch = held->second.chain.chain->launch;
    // The dropped members leave the queue now rather than when their tick comes: a spoke that
    // announces salvos far ahead and then loses their launcher, again and again, would otherwise
    // grow the queue by a volley's room per record.
    std::set<std::uint32_t>& unlaunched = held->second.unlaunched;
    for (auto k = unlaunched.begin(); k != unlaunched.end();) {
      const auto at = member_tick(launch, *k);
      if (at && *at <= end && member_id(launch, *k)) {
        ++k;
        continue;
      }
      if (at) queue_.erase({*at, id, *k});
      k = unlaunched.erase(k);
    }
    // Members the client launched after the end tick never left the launcher, so they are taken
    // back; with an end at 50, one launched at 52 goes. Members known from wholes stay, as the
    // server reported them itself.
    std::erase_if(held->second.live, [&](const auto& entry) {
      const bool after = entry.second.kind == Live::Kind::Launched && entry.second.tick > end;
      if (after) missile_gone(changes, kLauncherGoneWhy, entry.first, end);
      return after;
    });
    settle(id);
  }
}

void Missiles::firing(const vey_protocol::PdFire& record, Tick tick, SceneChanges& changes) {
  auto [newest, made] = firings_[record.mount.ship].try_emplace(record.mount.mount, tick);
  if (!made) {
    // Only the newest tick per mount counts: an older shot arriving late is dropped, while another
    // at the same tick goes through.
    if (newest->second > tick) return;
    newest->second = tick;
  }
  // A shot series at a missile that is not live yet waits with that missile's records, and hand_on
  // replays it.
  if (!record.series || live_of(record.series->missile)) {
    pd_fired(changes, record, tick);
  } else {
    wait(record.series->missile, tick, waiting_record::Firing{record});
  }
}

void Missiles::advance(Tick now, const MissileContext& context, SceneChanges& changes) {
  while (!queue_.empty() && std::get<0>(*queue_.begin()) <= now) {
    const auto [at, id, k] = *queue_.begin();
    // The entry leaves the queue before it is handled, so each skip below still moves the loop on.
    queue_.erase(queue_.begin());
    const auto held = chains_.map().find(id);
    if (held == chains_.map().end()) continue;
    // Only a member still scheduled is launched, and erasing it here also lets settle see that it
    // is done.
    if (held->second.chain.chain && held->second.unlaunched.erase(k) == 1) {
      const Launch& launch = held->second.chain.chain->launch;
      const auto missile = member_id(launch, k);
      if (k < members(launch) && missile && admits(*missile, Incoming::Launch, at)) {
        const auto launched = flight::launch_state(held->second.chain, k, context.flight());
        // An error is counted as unplaced, while a success holding no state launches nothing and
        // is not counted.
        if (!launched) {
          unplaced_.count(Unplaced::unflown(launched.error()));
        } else if (*launched) {
          const flight::Launched& state = **launched;
          hand_on(id, *missile, Live{Live::Kind::Launched, state.tick}, changes,
                  [&] { missile_launched(changes, state); });
        }
      }
    }
    // Settling follows a refused launch too, since this may have been the chain's last member.
    settle(id);
  }
  // Old waiting records are dropped after the launches, so members launched in this step can still
  // take theirs.
  waiting_.drop_past(now);
}

void Missiles::catch_up(Tick now, const MissileContext& context, SceneChanges& changes,
                        vey_common::parallel::Pool* pool) {
  if (catching_.empty()) return;
  // Emptying the list first matters: settle keeps a chain whose salvo is in it, so the calls below
  // could not drop finished ones.
  const std::vector<Salvo> salvos = std::move(catching_);
  catching_.clear();
  const std::span<const catch_up::CaughtUp> caught =
      catch_up::catch_up(catch_up_storage_, salvos, waiting_, context.flight(), now, pool);
  for (std::size_t i = 0; i < salvos.size(); ++i) {
    const MissileId id = salvos[i].chain->launch.missiles.first();
    for (const catch_up::Flying& flying : caught[i].flying) {
      // A whole in the same batch may have made the member live already, its end may be known, or
      // its chain may have been dropped; in each case the flown state is discarded.
      if (live_of(flying.missile) || waiting_.has_gone(flying.missile) || !chains_.map().contains(id)) continue;
      hand_on(id, flying.missile, Live{Live::Kind::Launched, flying.launch_tick}, changes,
              [&] { volley_flying(changes, flying); });
    }
    for (const Unflown reason : caught[i].unflown) unplaced_.count(Unplaced::unflown(reason));
    settle(id);
  }
}

std::optional<Volley> volley_of(const HeldChain& held) {
  if (held.live.empty()) return std::nullopt;
  const Salvo& salvo = held.chain;
  // Exactly one of launcher and class is set: a salvo with a launch record names its launcher, one
  // built from a whole names its class.
  const std::optional<ShipId> launcher =
      salvo.chain ? std::optional<ShipId>(salvo.chain->launch.ship) : std::nullopt;
  const std::optional<ClassId> class_id = salvo.chain ? std::nullopt : std::optional<ClassId>(salvo.class_id);
  // Made in the answer's place, field by field: a volley put together on the side and copied in
  // stalls on reading back the narrow fields just written (the frame asks for hundreds).
  return std::optional<Volley>(std::in_place, launcher, class_id, salvo.target, held.live.begin()->first, salvo.team);
}

std::optional<Volley> VolleyWalk::volley(MissileId chain) {
  auto at = at_;
  // Callers asking in ascending order are served by a few steps from the last hit. A longer jump,
  // or an id behind the cursor, falls back to a search, and a miss leaves the cursor where it was.
  for (int step = 0; step < kWalkSteps && at != chains_.end() && at->first < chain; ++step) ++at;
  if (at == chains_.end() || at->first != chain) at = chains_.find(chain);
  if (at == chains_.end()) return std::nullopt;
  at_ = at;
  return volley_of(at->second);
}

std::optional<Volley> Missiles::volley(MissileId chain) const {
  const auto found = chains_.map().find(chain);
  if (found == chains_.map().end()) return std::nullopt;
  return volley_of(found->second);
}

std::optional<std::pair<Tick, Tick>> Missiles::last_launch(ShipId ship) const {
  const auto found = launches_.find(ship);
  if (found == launches_.end()) return std::nullopt;
  const auto run = newest_run(found->second);
  if (!run) return std::nullopt;
  const Launch& newest = run->first;
  const auto last = member_tick(newest, newest.missiles.count() - 1);
  // A last tick that cannot be computed reads as the largest tick, so the launch seems still under
  // way rather than over.
  return std::pair(run->second.at, last ? *last : std::numeric_limits<Tick>::max());
}

std::set<MissileId> Missiles::held_by_target(ShipId ship) const {
  const auto found = held_by_target_.find(ship);
  // The answer is a copy, so it stays valid when the table changes while the caller goes through
  // it.
  return found == held_by_target_.end() ? std::set<MissileId>{} : found->second;
}

}  // namespace vey_client::play::picture
