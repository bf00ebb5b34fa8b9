/*
 * Maps a loss to a decision by visiting its variant, with `RecentLosses` as the state that all the
 * steps read and change. `decide` is the way in: it hands failed joins and ended links to visitors
 * of their own, and both pass a spoke's goodbye on to `goodbye`. Losses of the client's own end in
 * `RecentLosses::bug`, which counts them, while the others mostly draw a delay from one of the two
 * backoffs. The `static_assert` in each last branch makes a new alternative a compile error until
 * it gets a decision.
 */
#include "vey-client/src/play/rejoin/decide.hpp"

#include <algorithm>
#include <type_traits>

#include "vey-client/src/play/session/age.hpp"

namespace vey_client::play::rejoin {

namespace {

using vey_protocol::GoodbyeReason;
namespace join_error = vey_transport::client::join_error;
namespace link_ended = vey_transport::client::link_ended;

// The bound is inclusive: with a span of 300 s, an age of exactly 300 s is within it and anything
// longer is not.
bool within(Instant since, Instant now, std::chrono::steady_clock::duration span) {
  return session::age(since, now) <= span;
}

// `bug` and `goodbye` count entries without looking at their times, so old ones must be gone
// before either runs. `link_lost` is not touched here.
void prune(RecentLosses& losses, Instant now) {
  std::erase_if(losses.goodbyes, [&](const auto& entry) { return !within(entry.second, now, kRetryWindow); });
  std::erase_if(losses.ours, [&](Instant at) { return !within(at, now, kRetryWindow); });
}

// A failed join records no link loss itself; `link_lost` here tells of an earlier one and only
// chooses the backoff for the losses that `bug` counts.
Decision join_failed(vey_transport::client::JoinError error, RecentLosses& losses, Instant now) {
  const bool link_lost = losses.link_lost.has_value();
  return std::visit(
      [&](auto&& e) -> Decision {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, join_error::Silent> || std::is_same_v<E, join_error::Unreachable> ||
                      std::is_same_v<E, join_error::Random>) {
          // Draws from the join backoff even when a link loss is on record.
          return decision::Rejoin{std::nullopt, losses.join_backoff.next_delay()};
        } else if constexpr (std::is_same_v<E, join_error::BuildMismatch>) {
          return decision::Notice{{std::string(e.client.text()), std::move(e.server)}};
        } else if constexpr (std::is_same_v<E, join_error::Goodbye>) {
          return goodbye(e.reason, losses, now);
        } else if constexpr (std::is_same_v<E, join_error::Socket>) {
          // A socket failure draws from the relink backoff, whether or not a link was lost before.
          return losses.rejoin(std::nullopt);
        } else if constexpr (std::is_same_v<E, join_error::Noise>) {
          return losses.bug(link_lost, loss_report::Noise{std::move(e.error)}, now);
        } else if constexpr (std::is_same_v<E, join_error::Sealing>) {
          return losses.bug(link_lost, loss_report::Sealing{JoinOrLink::Join, std::move(e.error)}, now);
        } else if constexpr (std::is_same_v<E, join_error::Poisoned>) {
          return decision::Poisoned{std::move(e.poisoned)};
        } else {
          static_assert(std::is_same_v<E, join_error::OpeningTooLarge>);
          // Our own opening record can never be sent: a fault of ours, and one that repeats, so it
          // counts towards the stop; its error is logged whole with the join's failure.
          return losses.bug(link_lost, std::nullopt, now);
        }
      },
      std::move(error));
}

// `decide` has set `link_lost` by the time this runs, which is why the losses of ours pass `true`
// and a goodbye finds a link loss on record.
Decision link_ended_with(vey_transport::client::LinkEnded ended, RecentLosses& losses, Instant now) {
  return std::visit(
      [&](auto&& e) -> Decision {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, link_ended::Goodbye>) {
          return goodbye(e.reason, losses, now);
        } else if constexpr (std::is_same_v<E, link_ended::Silent> || std::is_same_v<E, link_ended::Socket>) {
          return losses.rejoin(std::nullopt);
        } else if constexpr (std::is_same_v<E, link_ended::Sealing>) {
          return losses.bug(true, loss_report::Sealing{JoinOrLink::Link, std::move(e.error)}, now);
        } else {
          static_assert(std::is_same_v<E, link_ended::Backlog>);
          return losses.bug(true, loss_report::LinkBacklog{}, now);
        }
      },
      std::move(ended));
}

}  // namespace

Decision decide(session::Lost loss, RecentLosses& losses, Instant now) {
  prune(losses, now);
  return std::visit(
      [&](auto&& l) -> Decision {
        using L = std::decay_t<decltype(l)>;
        // A lost link is on record before the decision, so its rejoin draws a relink delay.
        if constexpr (std::is_same_v<L, session::lost::LinkEnded> || std::is_same_v<L, session::lost::Undecodable> ||
                      std::is_same_v<L, session::lost::ChannelFull>) {
          losses.link_lost = now;
        }
        if constexpr (std::is_same_v<L, session::lost::Unresolved>) {
          // No link existed yet, so this is paced by the join backoff and counts towards no stop.
          return decision::Rejoin{std::nullopt, losses.join_backoff.next_delay()};
        } else if constexpr (std::is_same_v<L, session::lost::JoinFailed>) {
          return join_failed(std::move(l.error), losses, now);
        } else if constexpr (std::is_same_v<L, session::lost::Refused>) {
          if (l.refusal == vey_protocol::Refusal::Full) return decision::Stop{stop_reason::MatchFull{}};
          // Our own session, lost a moment ago, may still hold the name at the spoke.
          if (losses.link_lost && within(*losses.link_lost, now, kNameInUseGrace)) return losses.rejoin(std::nullopt);
          // Reached when no link loss is on record or the last is older than the grace. For a link
          // lost at 100 s, a refusal at 125 s is 25 s later and rejoins, while one at 131 s stops.
          // A refusal does not renew `link_lost`, so repeated refusals can't stretch the grace.
          return decision::Stop{stop_reason::NameInUse{}};
        } else if constexpr (std::is_same_v<L, session::lost::LinkEnded>) {
          return link_ended_with(std::move(l.ended), losses, now);
        } else if constexpr (std::is_same_v<L, session::lost::Undecodable>) {
          return losses.bug(true, loss_report::Undecodable{l.error, l.head}, now);
        } else if constexpr (std::is_same_v<L, session::lost::ChannelFull>) {
          // Counts towards the stop like the other losses of ours, but carries no report.
          return losses.bug(true, std::nullopt, now);
        } else if constexpr (std::is_same_v<L, session::lost::NoAnswer>) {
          // Counted as ours without recording a link loss; an earlier one still selects the relink
          // backoff.
          return losses.bug(losses.link_lost.has_value(), loss_report::JoinCancelled{}, now);
        } else {
          static_assert(std::is_same_v<L, session::lost::Panicked>);
          return decision::Panicked{std::move(l.panicked)};
        }
      },
      std::move(loss));
}

Decision goodbye(GoodbyeReason reason, RecentLosses& losses, Instant now) {
  switch (reason) {
    case GoodbyeReason::TooSlow:
    case GoodbyeReason::SessionPanicked: {
      // Searched before this goodbye is added, or it would find itself. Only the same reason
      // counts: a `TooSlow` and then a `SessionPanicked` both rejoin, while a second `TooSlow` 300
      // s after the first stops and one at 301 s finds the first pruned.
      const bool again = std::ranges::any_of(losses.goodbyes, [&](const auto& entry) { return entry.first == reason; });
      losses.goodbyes.emplace_back(reason, now);
      if (again) return decision::Stop{stop_reason::GoodbyeTwice{reason}};
      // True for a goodbye that ended a link; one that answered a join may come with no link loss
      // on record.
      if (losses.link_lost) return losses.rejoin(std::nullopt);
      return decision::Rejoin{std::nullopt, losses.join_backoff.next_delay()};
    }
    case GoodbyeReason::ProtocolViolation:
      // These go into `ours`, not `goodbyes`, so they add up with the client's other faults.
      return losses.bug(losses.link_lost.has_value(), loss_report::ProtocolViolation{}, now);
    case GoodbyeReason::Relaunch:
    case GoodbyeReason::Quit:
      return losses.bug(losses.link_lost.has_value(), loss_report::SpokeSentClientGoodbye{reason}, now);
    case GoodbyeReason::Kicked:
      return decision::Stop{stop_reason::Kicked{}};
    // These reasons leave the switch for the plain rejoin below, which keeps no count, so no
    // number of them stops the client.
    case GoodbyeReason::ErrorExit:
    case GoodbyeReason::OrderGap:
    case GoodbyeReason::CoreLinkLost:
    case GoodbyeReason::Shutdown:
    case GoodbyeReason::Silent:
      break;
  }
  return losses.rejoin(std::nullopt);
}

}  // namespace vey_client::play::rejoin
