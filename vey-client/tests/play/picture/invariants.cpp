// The picture's invariants. Compiled as the libraries are, optimised in every build, not as test
// code: the random-stream tests check them after every batch of thousands, over thousands of
// queued salvo members, which unoptimised and sanitized took them minutes.
#include "vey-client/tests/play/picture/invariants.hpp"

#include <fmt/format.h>

namespace vey_client::play::picture::testing {

QueueFaults queue_faults(const std::map<MissileId, HeldChain>& chains, const MissileQueue& queue) {
  QueueFaults faults;
  // Each queued scheduled member is a distinct entry, so when they are as many as the entries the
  // queue holds nothing else; only then is asking the salvos about every entry skipped.
  std::size_t queued = 0;
  for (const auto& [chain, held] : chains) {
    if (!held.chain.chain) continue;
    const vey_protocol::Launch& launch = held.chain.chain->launch;
    for (const std::uint32_t k : held.unlaunched) {
      const auto tick = member_tick(launch, k);
      if (k < members(launch) && tick && queue.contains({*tick, chain, k})) {
        ++queued;
      } else {
        faults.unqueued.emplace_back(chain, k);
      }
    }
  }
  if (queued == queue.size()) return faults;
  for (const auto& entry : queue) {
    const auto& [tick, chain, k] = entry;
    const auto held = chains.find(chain);
    const bool scheduled = held != chains.end() && held->second.chain.chain && held->second.unlaunched.contains(k) &&
                           member_tick(held->second.chain.chain->launch, k) == tick;
    if (!scheduled) faults.unscheduled.push_back(entry);
  }
  return faults;
}

std::vector<std::string> broken_invariants(const Picture& picture) {
  std::vector<std::string> broken;
  const auto fail = [&](std::string text) { broken.push_back(std::move(text)); };
  const Contents& c = picture.contents;

  // Ships: a ship in the picture entered after its latest gone mark.
  for (const auto& [id, held] : c.ships.all()) {
    if (held.in_picture() == nullptr) continue;
    const Contact* contact = c.ships.contact(id);
    if (contact == nullptr || !contact->appeared) {
      fail(fmt::format("ship {} is in the picture without an entering", id.value()));
    } else if (contact->gone && *contact->appeared <= contact->gone->tick) {
      fail(fmt::format("ship {} is in the picture though it left at {} after entering at {}", id.value(),
                       contact->gone->tick, *contact->appeared));
    }
  }
  // Locks: no lock record older than an ended ship's end was applied; an ended lock keeps no list entry.
  for (const auto& [pair, lock] : c.ships.pair_locks()) {
    for (const ShipId s : {pair.first, pair.second}) {
      const Contact* contact = c.ships.contact(s);
      if (contact != nullptr && contact->gone && contact->gone->kind == GoneMark::Kind::Ended &&
          lock.tick <= contact->gone->tick) {
        fail(fmt::format("lock {}→{} at {} outlived the end of ship {}", pair.first.value(), pair.second.value(),
                         lock.tick, s.value()));
      }
    }
    if (lock.since > lock.tick) fail(fmt::format("lock {}→{} began after its newest record", pair.first.value(), pair.second.value()));
  }
  for (const SeenLock& lock : c.ships.locks()) {
    const auto found = c.ships.pair_locks().find({lock.locker, lock.target});
    if (found == c.ships.pair_locks().end() || !found->second.state) fail("a listed lock has no state");
  }
  // Per-ship newest ticks of a gone ship are after its gone mark.
  for (const auto& [key, tick] : c.newest) {
    if (key.variant < StateKey::Variant::Health || key.variant == StateKey::Variant::Score) continue;
    const Contact* contact = c.ships.contact(*ShipId::make(key.id));
    if (contact != nullptr && contact->gone && tick <= contact->gone->tick) {
      fail(fmt::format("ship {} keeps a newest tick {} from before its gone mark", key.id, tick));
    }
  }

  // Held-back salvos: listed under exactly their target and launcher, pinning exactly those.
  const Missiles& m = c.missiles;
  std::map<ShipId, std::set<MissileId>> by_target;
  std::map<ShipId, std::set<MissileId>> by_launcher;
  std::map<std::pair<ShipId, Tick>, std::uint32_t> pins;
  for (const auto& [chain, held] : m.held_back()) {
    by_target[held.target].insert(chain);
    if (held.chain) {
      by_launcher[held.chain->launch.ship].insert(chain);
      ++pins[{held.chain->launch.ship, held.tick}];
      ++pins[{held.chain->launch.target, held.tick}];
    }
  }
  if (by_target != m.held_by_targets()) fail("held-back salvos and their targets' lists disagree");
  if (by_launcher != m.held_by_launchers()) fail("held-back salvos and their launchers' lists disagree");
  std::map<std::pair<ShipId, Tick>, std::uint32_t> kept_pins;
  for (const auto& [ship, ticks] : c.kept.pins()) {
    if (ticks.empty()) fail(fmt::format("ship {} keeps an empty pin map", ship.value()));
    for (const auto& [tick, count] : ticks) kept_pins[{ship, tick}] = count;
  }
  if (pins != kept_pins) fail("the kept pins are not exactly the held-back salvos' pins");

  // Salvos: those with a launch record are listed under their launcher; scheduled members exist and
  // are queued at their own tick, and the queue holds nothing else (it is bounded by what is live).
  std::map<ShipId, std::set<MissileId>> launched;
  for (const auto& [chain, held] : m.chains()) {
    if (held.chain.chain) {
      launched[held.chain.chain->launch.ship].insert(chain);
    } else if (!held.unlaunched.empty()) {
      fail(fmt::format("salvo {} without a launch record schedules members", chain.value()));
    }
    for (const auto& [missile, live] : held.live) {
      if (missile < chain) fail(fmt::format("missile {} lives below its salvo {}", missile.value(), chain.value()));
    }
  }
  const QueueFaults queue = queue_faults(m.chains(), m.queue());
  for (const auto& [chain, k] : queue.unqueued) {
    fail(fmt::format("salvo {} member {} is scheduled but not queued", chain.value(), k));
  }
  if (!queue.unscheduled.empty()) {
    const auto& [tick, chain, k] = queue.unscheduled.front();
    fail(fmt::format("the queue keeps {} entries that are not scheduled, the first salvo {} member {} at {}",
                     queue.unscheduled.size(), chain.value(), k, tick));
  }
  if (launched != m.chains_by_launcher()) fail("salvos and their launchers' lists disagree");
  if (!m.catching().empty()) fail("salvos wait for a catch-up after the batch");

  // Counts and kept motion.
  for (const UnplacedCounts* counts : {&c.unplaced, &m.unplaced()}) {
    for (const auto& [kind, count] : counts->all()) {
      if (count == 0) fail(fmt::format("{} is listed with no record", kind.debug()));
    }
  }
  for (const auto& [ship, kept] : c.kept.ships()) {
    for (std::size_t i = 1; i < kept.motions.size(); ++i) {
      if (kept.motions[i - 1].tick >= kept.motions[i].tick) fail(fmt::format("ship {}'s kept motion is out of order", ship.value()));
    }
  }
  if (static_cast<std::uint8_t>(c.ended.team) > 2 && c.ended.team != EndTeam::NotEnded) {
    fail("the match end has no such team");
  }
  return broken;
}

}  // namespace vey_client::play::picture::testing
