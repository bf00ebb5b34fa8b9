#pragma once
// The loss policy's memory of the run, kept in the play root's lasting parts: the spoke's recent
// slow-client and session-panic goodbyes, the recent losses of the client's own, the two rejoin
// backoffs and the last link loss.
//
//   RecentLosses losses(seed);                          // both backoffs seeded from the app's seed
//   Decision d = losses.bug(losses.link_lost.has_value(), report, now);   // one loss of ours
//   losses.restart_attempts();                          // a welcome, or a join under a new login
//
// Every time is passed in. `goodbyes` and `ours` are only ever pruned, by `decide`.
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "protocol/src/admission.hpp"
#include "vey-client/src/play/rejoin/decision.hpp"
#include "vey-client/src/play/rejoin/report.hpp"
#include "vey-client/src/play/rejoin/stop.hpp"
#include "vey-common/src/backoff.hpp"

namespace vey_client::play::rejoin {

using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::milliseconds kJoinInitial{500};
inline constexpr std::chrono::seconds kJoinMax{10};
inline constexpr std::chrono::milliseconds kRelinkInitial{250};
inline constexpr std::chrono::seconds kRelinkMax{5};
// How long a goodbye or a loss of ours is remembered (an entry exactly this old still counts).
inline constexpr std::chrono::seconds kRetryWindow{300};
// How long after a link loss a refusal for a name in use is taken for our own lost session.
inline constexpr std::chrono::seconds kNameInUseGrace{30};
// The losses of ours within the window before the next one stops rejoining.
inline constexpr std::size_t kOursBeforeStop = 2;

// The random states of the two backoffs from the app's seed: the seed (0 taken as 1) advanced
// once by the xorshift step for `join_backoff`, and once more from there for `relink_backoff`.
[[nodiscard]] constexpr std::pair<std::uint64_t, std::uint64_t> backoff_states(std::uint64_t seed) noexcept {
  const std::uint64_t join = vey_common::backoff::xorshift64(seed == 0 ? 1 : seed);
  return {join, vey_common::backoff::xorshift64(join)};
}

struct RecentLosses {
  explicit RecentLosses(std::uint64_t seed)
      : join_backoff(kJoinInitial, kJoinMax, backoff_states(seed).first),
        relink_backoff(kRelinkInitial, kRelinkMax, backoff_states(seed).second) {}

  // Both backoffs start again from their first delay; their random states go on.
  void restart_attempts();

  // Counts one loss of ours: the third within the window stops (`OursTooOften` with `report`),
  // else a rejoin with `report` after a relink delay when a link loss is on record, a join delay
  // when not.
  [[nodiscard]] Decision bug(bool link_lost_on_record, std::optional<LossReport> report, Instant now);
  // A rejoin with `report` after a delay from `relink_backoff`.
  [[nodiscard]] Decision rejoin(std::optional<LossReport> report);

  std::vector<std::pair<vey_protocol::GoodbyeReason, Instant>> goodbyes;  // in arrival order
  std::vector<Instant> ours;
  vey_common::backoff::Forever join_backoff;    // while no link loss is on record
  vey_common::backoff::Forever relink_backoff;  // after a link loss
  std::optional<Instant> link_lost;
};

}  // namespace vey_client::play::rejoin
