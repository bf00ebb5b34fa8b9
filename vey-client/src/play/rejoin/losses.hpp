#pragma once
// The loss policy's memory of the run, kept in the play root's lasting parts: recent goodbyes of
// the spoke, recent losses of the client's own, the two rejoin backoffs and the last link loss;
// and why the client stopped rejoining.
//
//   RecentLosses losses(seed);                   // both backoffs seeded from the app's seed
//   losses.restart_attempts();                   // a welcome, or a join under a new login
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/src/json.hpp"
#include "protocol/src/session/admission.hpp"
#include "vey-common/src/backoff.hpp"
#include "vey-common/src/error/describe.hpp"

namespace vey_client::play::rejoin {

using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::milliseconds kJoinInitial{500};
inline constexpr std::chrono::seconds kJoinMax{10};
inline constexpr std::chrono::milliseconds kRelinkInitial{250};
inline constexpr std::chrono::seconds kRelinkMax{5};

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
  void restart_attempts() {
    join_backoff = vey_common::backoff::Forever::after(kJoinInitial, kJoinMax, join_backoff.state(), 0);
    relink_backoff = vey_common::backoff::Forever::after(kRelinkInitial, kRelinkMax, relink_backoff.state(), 0);
  }

  std::vector<std::pair<vey_protocol::session::GoodbyeReason, Instant>> goodbyes;
  std::vector<Instant> ours;
  vey_common::backoff::Forever join_backoff;
  vey_common::backoff::Forever relink_backoff;
  std::optional<Instant> link_lost;
};

namespace stop_reason {
struct NameInUse {};
struct MatchFull {};
struct Kicked {};
struct GoodbyeTwice {
  vey_protocol::session::GoodbyeReason goodbye;
};
// FIXME: carries the last loss's report once the loss policy builds its reports.
struct OursTooOften {};

[[nodiscard]] inline auto describe(const NameInUse&) { return vey_common::error::describing::unit_variant("NameInUse"); }
[[nodiscard]] inline auto describe(const MatchFull&) { return vey_common::error::describing::unit_variant("MatchFull"); }
[[nodiscard]] inline auto describe(const Kicked&) { return vey_common::error::describing::unit_variant("Kicked"); }
[[nodiscard]] inline auto describe(const GoodbyeTwice& s) {
  return vey_common::error::describing::newtype_variant("GoodbyeTwice", s.goodbye);
}
[[nodiscard]] inline auto describe(const OursTooOften&) {
  return vey_common::error::describing::unit_variant("OursTooOften");
}
}  // namespace stop_reason

// Why the client stopped rejoining.
using StopReason = std::variant<stop_reason::NameInUse, stop_reason::MatchFull, stop_reason::Kicked,
                                stop_reason::GoodbyeTwice, stop_reason::OursTooOften>;

}  // namespace vey_client::play::rejoin
