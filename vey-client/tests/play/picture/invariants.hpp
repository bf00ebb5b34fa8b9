#pragma once
// The match picture's invariants, checked after every batch the tests apply: contacts, locks and
// presence of ships agree; held-back salvos are listed under exactly their ships and pin exactly
// their ships' motion; salvos with a launch record are listed under their launcher; the queue
// holds exactly the scheduled members, each existing; the kept motion stays in tick order.
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "vey-client/src/play/picture/picture.hpp"

namespace vey_client::play::picture::testing {

using MissileQueue = std::set<std::tuple<Tick, MissileId, std::uint32_t>>;

// Where the missile queue and the salvos' schedules disagree, found in one walk of the schedules
// (the stream tests check this after every batch, over thousands of queued members).
struct QueueFaults {
  // The scheduled members of the launched salvos that are not queued at their own tick (or do not
  // exist), as (salvo, member).
  std::vector<std::pair<MissileId, std::uint32_t>> unqueued;
  // The queue's entries that are not a scheduled member of a launched salvo at its own tick: what
  // the queue keeps beyond the members still to come.
  std::vector<std::tuple<Tick, MissileId, std::uint32_t>> unscheduled;
};
[[nodiscard]] QueueFaults queue_faults(const std::map<MissileId, HeldChain>& chains, const MissileQueue& queue);

// Each broken invariant of the picture, in words.
[[nodiscard]] std::vector<std::string> broken_invariants(const Picture& picture);

}  // namespace vey_client::play::picture::testing
