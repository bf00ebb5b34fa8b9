/*
 * Keeps unacknowledged records queued and repeats them from the front in each datagram until an
 * acknowledgement covers them. Building a datagram only reads the queue; the caller then logs the
 * counter, time and highest sequence it carried, and a later acknowledgement of that counter uses
 * the log entry to remove records. This relies on records being pushed in ascending sequence
 * order.
 */
#include "vey-transport/src/reliable/outgoing.hpp"

#include <algorithm>

namespace vey_transport::reliable {

void Outgoing::write(std::size_t count, const std::optional<vey_protocol::session::ArrivalReport>& report,
                     const vey_protocol::session::ClientView& view, std::vector<std::uint8_t>& out) {
  // The wire form borrows a contiguous span; the queue is a deque, so the carried records are
  // copied into a reused vector (at most 16, usually one or two).
  carried_.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
  vey_protocol::session::encode(out, vey_protocol::session::ClientDatagram{report, carried_, view.camera,
                                                                          view.requested_bps});
}

std::optional<std::uint64_t> Outgoing::datagram(const std::optional<vey_protocol::session::ArrivalReport>& report,
                                                const vey_protocol::session::ClientView& view,
                                                std::vector<std::uint8_t>& out) {
  const std::size_t start = out.size();
  const std::size_t n = std::min(pending_.size(), kMaxRecordsPerDatagram);
  // Each trial starts again from the old length, so bytes already in the buffer survive. A
  // successful trial leaves its datagram in place, which is why no rewrite follows when all n
  // records fit.
  const auto fits = [&](std::size_t k) {
    out.resize(start);
    write(k, report, view, out);
    return out.size() - start < kPlaintextLimit;
  };
  std::size_t chosen = n;
  if (!fits(n)) {
    if (pending_.size() < 2) {
      chosen = 0;
    } else {
      std::size_t low = 0;
      std::size_t high = n;
      // Binary search in which high is known not to fit and low is the best count so far, starting
      // at 0 untested. With n = 16 and room for 5 it tries 8, 4, 6 and 5, then stops because 6 has
      // failed.
      for (;;) {
        const std::size_t middle = (low + high) / 2;
        if (fits(middle)) {
          if (high - middle <= 1) {
            chosen = middle;
            break;
          }
          low = middle;
        } else {
          if (middle - low <= 1) {
            chosen = low;
            break;
          }
          high = middle;
        }
      }
    }
    out.resize(start);
    write(chosen, report, view, out);
  }
  carried_.clear();
  // The datagram was still written, with its report and view but no records.
  if (chosen == 0) return std::nullopt;
  return pending_[chosen - 1].sequence;
}

void Outgoing::sent(std::uint64_t counter, Clock::time_point time, std::optional<std::uint64_t> highest) {
  while (!sent_.empty() && time - sent_.front().time > kSentLogSpan) sent_.pop_front();
  sent_.push_back(SentDatagram{counter, time, highest});
}

std::optional<Clock::time_point> Outgoing::acknowledged(std::uint64_t counter) {
  for (std::size_t i = sent_.size(); i-- > 0;) {
    // Entries stay after a match, so a repeated acknowledgement returns the same time and finds no
    // more records to remove. With highest 7 and records 5 to 9 pending, 8 and 9 remain.
    const SentDatagram& entry = sent_[i];
    if (entry.counter != counter) continue;
    if (entry.highest) {
      while (!pending_.empty() && pending_.front().sequence <= *entry.highest) pending_.pop_front();
    }
    return entry.time;
  }
  return std::nullopt;
}

}  // namespace vey_transport::reliable
