// The invariant checker finds every scheduled member of a launched salvo that lacks its queue entry
// (its tick, its salvo, its number), whichever way the queue falls short, and every queue entry that
// schedules nothing, whether or not the queue holds as many entries as there are members.
#include "vey-client/tests/play/picture/invariants.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "vey-client/tests/support/picture/fixture.hpp"

namespace vey_client::play::picture {
namespace {

using namespace testing;
using Queue = MissileQueue;
using Missing = std::vector<std::pair<MissileId, std::uint32_t>>;
using Stale = std::vector<std::tuple<Tick, MissileId, std::uint32_t>>;

MissileId missile_id(std::uint64_t id) { return *MissileId::make(id); }

Missing sorted(Missing missing) {
  std::ranges::sort(missing);
  return missing;
}

HeldChain held(std::uint64_t first, std::uint64_t count, Tick at, std::uint32_t interval, std::set<std::uint32_t> unlaunched) {
  const auto chain = launch(*ShipId::make(1), first, count, *ShipId::make(2), at, interval);
  return HeldChain{salvo(chain, at), {}, std::move(unlaunched)};
}

// A salvo known from a whole record only: members but no launch to schedule them by.
HeldChain without_launch(std::set<std::uint32_t> unlaunched) {
  HeldChain h = held(100, 2, 10, 5, std::move(unlaunched));
  h.chain.chain.reset();
  return h;
}

// Each case names both sides: the scheduled members the queue lacks, and the entries it keeps that
// schedule nothing.
TEST(PictureInvariants, QueueFaultsNameEachUnqueuedMemberAndEachUnscheduledEntry) {
  const MissileId a = missile_id(100);
  const MissileId b = missile_id(200);
  constexpr Tick kNever = std::numeric_limits<Tick>::max();
  struct Case {
    const char* what;
    std::map<MissileId, HeldChain> chains;
    Queue queue;
    Missing missing;
    Stale stale;
  };
  const Case cases[] = {
      {"every member queued, two salvos interleaved",
       {{a, held(100, 3, 10, 5, {0, 1, 2})}, {b, held(200, 2, 12, 5, {0, 1})}},
       {{10, a, 0}, {12, b, 0}, {15, a, 1}, {17, b, 1}, {20, a, 2}},
       {},
       {}},
      {"a member in the middle missing", {{a, held(100, 3, 10, 5, {0, 1, 2})}}, {{10, a, 0}, {20, a, 2}}, {{a, 1}}, {}},
      {"the last members missing", {{a, held(100, 4, 10, 1, {0, 1, 2, 3})}}, {{10, a, 0}}, {{a, 1}, {a, 2}, {a, 3}}, {}},
      {"a member queued at another tick in place of its own",
       {{a, held(100, 3, 10, 5, {0, 1, 2})}},
       {{10, a, 0}, {14, a, 1}, {20, a, 2}},
       {{a, 1}},
       {{14, a, 1}}},
      {"a member queued at another tick beside its own",
       {{a, held(100, 2, 10, 5, {0, 1})}},
       {{10, a, 0}, {15, a, 1}, {16, a, 1}},
       {},
       {{16, a, 1}}},
      {"a member queued early and late but never at its tick",
       {{a, held(100, 3, 10, 5, {1, 2})}},
       {{11, a, 1}, {16, a, 1}, {20, a, 2}},
       {{a, 1}},
       {{11, a, 1}, {16, a, 1}}},
      {"a member queued under the other salvo",
       {{a, held(100, 2, 10, 5, {0, 1})}, {b, held(200, 2, 10, 5, {0})}},
       {{10, a, 0}, {10, b, 0}, {15, b, 1}},
       {{a, 1}},
       {{15, b, 1}}},
      {"members that share a tick", {{a, held(100, 3, 10, 0, {0, 1, 2})}}, {{10, a, 0}, {10, a, 2}}, {{a, 1}}, {}},
      // Scheduled and queued at its tick, so the entry is no stray: the member itself is the fault.
      {"a member past the salvo's size", {{a, held(100, 2, 10, 5, {0, 2})}}, {{10, a, 0}, {20, a, 2}}, {{a, 2}}, {}},
      {"a member past the picture's bound",
       {{a, held(100, 5000, 10, 0, {0, kMaxSalvoMembers})}},
       {{10, a, 0}, {10, a, kMaxSalvoMembers}},
       {{a, kMaxSalvoMembers}},
       {}},
      {"a member whose tick overflows",
       {{a, held(100, 3, kNever - 1, 1, {0, 1, 2})}},
       {{kNever - 1, a, 0}, {kNever, a, 1}, {kNever, a, 2}},
       {{a, 2}},
       {{kNever, a, 2}}},
      {"an entry for a member already launched",
       {{a, held(100, 3, 10, 5, {1, 2})}},
       {{10, a, 0}, {15, a, 1}, {20, a, 2}},
       {},
       {{10, a, 0}}},
      {"an entry for a salvo not held", {{a, held(100, 1, 10, 5, {0})}}, {{10, a, 0}, {10, b, 0}}, {}, {{10, b, 0}}},
      {"a salvo without a launch record schedules nothing, so its entry is a stray",
       {{a, without_launch({0, 1})}},
       {{10, a, 0}},
       {},
       {{10, a, 0}}},
      {"a missing member and a stray entry, as many entries as members",
       {{a, held(100, 2, 10, 5, {0, 1})}},
       {{10, a, 0}, {10, a, 1}},
       {{a, 1}},
       {{10, a, 1}}},
      {"an empty queue", {{a, held(100, 2, 10, 5, {0, 1})}}, {}, {{a, 0}, {a, 1}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QueueFaults faults = queue_faults(c.chains, c.queue);
    EXPECT_EQ(sorted(faults.unqueued), c.missing);
    EXPECT_EQ(faults.unscheduled, c.stale);
  }
}

}  // namespace
}  // namespace vey_client::play::picture
