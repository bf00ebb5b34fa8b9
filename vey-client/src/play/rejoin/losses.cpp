/*
 * Counts the client's own losses and draws the rejoin delays.
 */
#include "vey-client/src/play/rejoin/losses.hpp"

namespace vey_client::play::rejoin {

void RecentLosses::restart_attempts() {
  // Carrying the random state over keeps the delays from repeating the sequence of the earlier
  // attempts.
  join_backoff = vey_common::backoff::Forever::after(kJoinInitial, kJoinMax, join_backoff.state(), 0);
  relink_backoff = vey_common::backoff::Forever::after(kRelinkInitial, kRelinkMax, relink_backoff.state(), 0);
}

Decision RecentLosses::bug(bool link_lost_on_record, std::optional<LossReport> report, Instant now) {
  // Taken before this loss is added: sizes 0 and 1 rejoin, and size 2, the third loss, stops
  // without drawing a delay.
  const bool too_often = ours.size() >= kOursBeforeStop;
  ours.push_back(now);
  if (too_often) return decision::Stop{stop_reason::OursTooOften{std::move(report)}};
  if (link_lost_on_record) return rejoin(std::move(report));
  return decision::Rejoin{std::move(report), join_backoff.next_delay()};
}

Decision RecentLosses::rejoin(std::optional<LossReport> report) {
  return decision::Rejoin{std::move(report), relink_backoff.next_delay()};
}

}  // namespace vey_client::play::rejoin
