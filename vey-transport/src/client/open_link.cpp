/*
 * Holds the state of one encrypted link and turns records into sealed datagrams and ciphertext
 * back into payloads. Two histories of received counters live side by side: `receive` moves the
 * replay window for every payload that opens, while `record_arrival` fills the arrival map for the
 * payloads its caller accepts. The next sealed datagram carries that map back as a report and
 * resets the count of unreported arrivals.
 */
#include "vey-transport/src/client/open_link.hpp"

#include <algorithm>
#include <limits>

#include "protocol/src/codec/bit_reader.hpp"
#include "protocol/src/session/groups.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_transport::client {

namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// The window is a ring of 16 words of 64 bits, one bit per counter. Counter 1030 falls on word
// (1030 / 64) % 16 = 0, bit 6, the same place as counter 6, so a place must be cleared before a
// newer counter uses it.
std::uint64_t& word_of(std::array<std::uint64_t, kReplayWords>& window, std::uint64_t counter) {
  return window[(counter / 64) % kReplayWords];
}

std::uint64_t bit_of(std::uint64_t counter) { return std::uint64_t{1} << (counter % 64); }

}  // namespace

OpenLink::OpenLink(std::shared_ptr<const noise::Keys> keys, std::uint32_t own_index, std::uint32_t server_index,
                   LinkEnd end, Clock::time_point now)
    : last_send_(now),
      last_receipt_(now),
      opening_(keys->opening()),
      cipher_(keys, server_index),
      end_(std::move(end)),
      own_index_(own_index),
      pool_(std::make_shared<PayloadPool>()) {
  plaintext_.reserve(reliable::kPlaintextLimit);
  datagram_.reserve(socket::kSegmentBytes);
}

void OpenLink::queue(ClientRecord record) {
  outgoing_.push(vey_protocol::session::ReliableMessage{next_sequence_++, std::move(record)});
}

// Nothing to report until the first recorded arrival. The delay is clamped to 32 bits of
// microseconds (about 71 minutes), and a `now` before the arrival gives 0.
std::optional<vey_protocol::session::ArrivalReport> OpenLink::report(Clock::time_point now) const {
  if (!newest_) return std::nullopt;
  const auto since = std::chrono::duration_cast<std::chrono::microseconds>(now - newest_->second).count();
  const std::uint32_t delay =
      since <= 0 ? 0 : static_cast<std::uint32_t>(std::min<std::int64_t>(since, static_cast<std::int64_t>(kU32Max)));
  return vey_protocol::session::ArrivalReport{newest_->first, arrival_map_, bytes_received_, delay};
}

// Drains the record queue first, so records queued together can share this datagram. If sealing
// fails, the drained records stay pending, and the send time and the unreported count keep their
// old values.
std::expected<void, noise::SealError> OpenLink::seal_next(std::vector<std::uint8_t>& out, Clock::time_point now) {
  while (auto record = end_.records.try_recv()) queue(std::move(*record));
  const ClientView view = end_.view ? end_.view->get().value_or(ClientView{}) : ClientView{};
  plaintext_.clear();
  const std::optional<std::uint64_t> highest = outgoing_.datagram(report(now), view, plaintext_);
  out.clear();
  const std::uint64_t counter = VEY_TRY(cipher_.seal(plaintext_, out));
  // Comes after sealing, which yields the counter that a later acknowledgement will name.
  outgoing_.sent(counter, now, highest);
  unreported_ = 0;
  last_send_ = now;
  return {};
}

std::expected<void, SendFailed> OpenLink::send(socket::Socket& socket, Clock::time_point now) {
  if (auto sealed = seal_next(datagram_, now); !sealed) return std::unexpected(send_failed::Seal{sealed.error()});
  // `seal_next` has already moved the last send time, so a datagram lost to a full buffer still
  // counts as a send for the keep-alive.
  const std::error_code error = socket.try_send(datagram_);
  // A full socket buffer loses the datagram; its records stay pending and go again with the next.
  if (error && error != std::errc::operation_would_block && error != std::errc::resource_unavailable_try_again) {
    return std::unexpected(send_failed::Io{error});
  }
  return {};
}

Received OpenLink::receive(std::uint32_t receiver, std::uint64_t counter, std::span<const std::uint8_t> ciphertext,
                           Clock::time_point arrival, Counters& counters) {
  if (receiver != own_index_) {
    Counters::add(counters.stray);
    return received::Dropped{};
  }
  const bool goodbye = counter == noise::kGoodbyeCounter;
  // With the newest at 5000, counter 3976 is 1024 behind and dropped unseen; 3977 is the oldest
  // still judged by its bit.
  if (!goodbye && counter <= replay_newest_ &&
      (replay_newest_ - counter >= kReplayWindow || (word_of(window_, counter) & bit_of(counter)) != 0)) {
    Counters::add(counters.replayed);
    return received::Dropped{};
  }
  PayloadBytes plaintext = pool_->take();
  // Up to here nothing but counters has changed: a datagram that does not open cannot move the
  // replay window or put off the silence limit.
  if (!opening_.open(counter, {}, ciphertext, plaintext.buffer())) {
    Counters::add(counters.unopened);
    return received::Dropped{};
  }
  last_receipt_ = arrival;

  if (goodbye) {
    vey_protocol::codec::BitReader reader(plaintext);
    auto reason = vey_protocol::decode_goodbye_reason(reader);
    if (reason) {
      // The bits that fill up the reason's byte must be zero, else the goodbye is rejected.
      auto rest = reader.bits(8 - vey_protocol::kGoodbyeReasonBits);
      if (rest && *rest == 0) return received::Goodbye{*reason};
    }
    Counters::add(counters.rejected);
    return received::Dropped{};
  }

  if (counter > replay_newest_) {
    if (counter - replay_newest_ >= kReplayWindow) {
      window_.fill(0);
    } else {
      // Clears the places of the skipped counters, which may still hold bits from 1024 earlier.
      // Going from 100 to 103 clears 101 and 102; both can still arrive late and be accepted once.
      for (std::uint64_t c = replay_newest_ + 1; c < counter; ++c) word_of(window_, c) &= ~bit_of(c);
    }
    replay_newest_ = counter;
  }
  // Marked before the payload is parsed, so a repeat of a malformed one is dropped as replayed.
  word_of(window_, counter) |= bit_of(counter);

  auto split = vey_protocol::session::groups(plaintext);
  if (!split) {
    Counters::add(counters.rejected);
    return received::Dropped{};
  }
  const vey_protocol::session::PayloadHead head = split->first;
  std::optional<Clock::duration> round_trip;
  if (head.ack) {
    if (auto sent_at = outgoing_.acknowledged(head.ack->counter)) {
      const Clock::duration elapsed = arrival - *sent_at;
      const Clock::duration delay = std::chrono::microseconds(head.ack->delay_us);
      // An acknowledgement 30 ms after the send with a reported delay of 5 ms gives 25 ms; a delay
      // as long as the elapsed time gives zero, never a negative time.
      round_trip = delay >= elapsed ? Clock::duration::zero() : elapsed - delay;
    }
  }
  const std::size_t groups_at = split->second.offset();
  return received::Payload{std::move(plaintext), round_trip, counter, arrival, head.flag, head, groups_at};
}

// Bit n of the map stands for the counter n + 1 below the newest. With 10 the newest, 13 shifts
// the map by 3 and sets bit 2 for 10; a late 12 then sets bit 0. Arrivals more than 64 behind, and
// repeats of the newest, add only to the byte total, which stops at its maximum instead of
// wrapping.
void OpenLink::record_arrival(std::uint64_t counter, std::uint64_t size, Clock::time_point arrival) {
  bytes_received_ = size > kU64Max - bytes_received_ ? kU64Max : bytes_received_ + size;
  bool counted = false;
  if (!newest_) {
    newest_.emplace(counter, arrival);
    counted = true;
  } else if (counter > newest_->first) {
    const std::uint64_t d = counter - newest_->first;
    // Shifting a 64-bit value by 64 or more is undefined, so such a jump clears the map; at
    // exactly 64 the old newest still gets bit 63.
    arrival_map_ = d >= 64 ? 0 : arrival_map_ << d;
    if (d <= 64) arrival_map_ |= std::uint64_t{1} << (d - 1);
    newest_.emplace(counter, arrival);
    counted = true;
  } else if (newest_->first - counter <= 64 && counter != newest_->first) {
    arrival_map_ |= std::uint64_t{1} << (newest_->first - counter - 1);
    counted = true;
  }
  if (counted && unreported_ < kU32Max) ++unreported_;
}

}  // namespace vey_transport::client
