// The open link: reliable records and acknowledgements, the replay window and the arrival map.
#include <gtest/gtest.h>

#include <limits>

#include "vey-transport/src/client/open_link.hpp"
#include "vey-transport/src/wire/datagram.hpp"
#include "vey-transport/tests/support/client_datagram.hpp"
#include "vey-transport/tests/support/payloads.hpp"
#include "vey-transport/tests/support/session_keys.hpp"

namespace vey_transport::client {
namespace {

using namespace std::chrono_literals;
using testing::bytes_record;
using testing::read_client_datagram;
using testing::server_payload;
using vey_protocol::session::NewestAck;

// The two indexes differ so that a swap shows: the client's datagrams must carry the server's
// index, and the server's must carry the client's.
constexpr std::uint32_t kOwnIndex = 0x11223344;
constexpr std::uint32_t kServerIndex = 0x55667788;

// Holds one client link and plays the server around it. next_datagram opens what the link seals,
// and deliver seals what the link is to receive. Both act on the same link, so its counters,
// pending records and replay window carry over from one call to the next within a test.
class OpenLinkTest : public ::testing::Test {
 protected:
  // The link is built in the body because it needs start_, which is declared, and so initialised,
  // after pair_. It takes over the second half of the pair; the first half stays with the test for
  // sending records and setting the view.
  OpenLinkTest() : keys_(testing::session_keys()), pair_(make_link(nullptr)) {
    link_.emplace(keys_.client, kOwnIndex, kServerIndex, std::move(pair_.second), start_);
  }

  // Seals the next client datagram and reads it back as the server.
  testing::ReadDatagram next_datagram(Clock::time_point now) {
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(link_->seal_next(out, now).has_value());
    auto parsed = wire::parse(out);
    EXPECT_TRUE(parsed.has_value());
    const auto& t = std::get<wire::datagram::Transport>(*parsed);
    EXPECT_EQ(t.receiver, kServerIndex);
    // Kept so that a test can later acknowledge this very datagram by its counter.
    last_counter_ = t.counter;
    std::vector<std::uint8_t> plaintext;
    EXPECT_TRUE(keys_.server->open(t.counter, t.ciphertext, plaintext).has_value());
    EXPECT_LT(plaintext.size(), 1172u);
    auto read = read_client_datagram(plaintext);
    EXPECT_TRUE(read.has_value());
    // A function that returns a value cannot use the ASSERT macros, so failures are recorded with
    // EXPECT and an unreadable datagram gives an empty result.
    return read.value_or(testing::ReadDatagram{});
  }

  // A server datagram's fields, sealed with the server's keys.
  Received deliver(std::uint64_t counter, const std::vector<std::uint8_t>& plaintext, Clock::time_point arrival,
                   std::uint32_t index = kOwnIndex) {
    // A new cipher starting at the given counter for each call lets a test deliver counters out of
    // order, with gaps or twice, which a single running cipher could not do.
    noise::SendCipher cipher(keys_.server, index, counter);
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(cipher.seal(plaintext, out).has_value());
    const auto t = std::get<wire::datagram::Transport>(*wire::parse(out));
    return link_->receive(t.receiver, t.counter, t.ciphertext, arrival, counters_);
  }

  // A valid payload with no acknowledgement and no groups, for tests where only the counter
  // matters.
  Received deliver_empty(std::uint64_t counter) { return deliver(counter, server_payload(std::nullopt, false), start_); }

  // Lists byte records only; orders and lobby actions are read into lists of their own.
  std::vector<std::uint64_t> sequences(const testing::ReadDatagram& d) {
    std::vector<std::uint64_t> out;
    for (const auto& [sequence, bytes] : d.records) out.push_back(sequence);
    return out;
  }

  testing::SessionKeys keys_;
  std::pair<Link, LinkEnd> pair_;
  Clock::time_point start_ = Clock::now();
  std::optional<OpenLink> link_;
  Counters counters_;
  std::uint64_t last_counter_ = 0;
};

// Sequences start at 1 while datagram counters start at 0. With nothing received yet there is
// nothing to report.
TEST_F(OpenLinkTest, TheFirstDatagramCarriesRecordOneAndNoReport) {
  link_->queue(vey_protocol::session::client_record::Bytes{{1, 2, 3}});
  const auto first = next_datagram(start_);
  EXPECT_FALSE(first.report);
  ASSERT_EQ(first.records.size(), 1u);
  EXPECT_EQ(first.records[0].first, 1u);
  EXPECT_EQ(first.records[0].second, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(last_counter_, 0u);
}

TEST_F(OpenLinkTest, RecordsLeaveSixteenAtATimeAndOnlyAnAcknowledgementRemovesThem) {
  // These go in through the sender half, and the link picks them up when it seals. All 20 become
  // pending although one datagram carries 16.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(pair_.first.sender.send(bytes_record(4)));
  const auto first = next_datagram(start_);
  std::vector<std::uint64_t> one_to_sixteen;
  for (std::uint64_t s = 1; s <= 16; ++s) one_to_sixteen.push_back(s);
  EXPECT_EQ(sequences(first), one_to_sixteen);
  // The first datagram has counter 0 and the resent copy counter 1; both carried records 1 to 16.
  const std::uint64_t carried_all = last_counter_;

  // Nothing acknowledged yet: the next datagram carries the same records.
  EXPECT_EQ(sequences(next_datagram(start_ + 10ms)), one_to_sixteen);
  const std::uint64_t resent = last_counter_;
  EXPECT_EQ(link_->outgoing().pending().size(), 20u);

  // An acknowledgement of an unknown datagram removes nothing and measures nothing.
  auto unknown = deliver(1, server_payload(NewestAck{999, 0}, false), start_ + 20ms);
  ASSERT_TRUE(std::holds_alternative<received::Payload>(unknown));
  EXPECT_FALSE(std::get<received::Payload>(unknown).round_trip);
  EXPECT_EQ(link_->outgoing().pending().size(), 20u);

  // Naming the first datagram removes 1..16 and gives the round trip less the server's delay.
  auto acked = deliver(2, server_payload(NewestAck{carried_all, 5000}, true), start_ + 50ms);
  const auto& payload = std::get<received::Payload>(acked);
  ASSERT_TRUE(payload.round_trip);
  // Sent at start_ and acknowledged 50 ms later; the server held it for 5000 microseconds, which
  // leaves 45 ms.
  EXPECT_EQ(*payload.round_trip, std::chrono::duration_cast<Clock::duration>(45ms));
  EXPECT_TRUE(payload.ack_requested);
  EXPECT_EQ(payload.head, (vey_protocol::session::PayloadHead{NewestAck{carried_all, 5000}, true}))
      << "the head read for the acknowledgement goes on with the payload";
  EXPECT_EQ(payload.groups_at, payload.bytes.size()) << "no group follows the head";
  EXPECT_EQ(link_->outgoing().pending().size(), 4u);
  // Only what the acknowledged datagram carried is gone, so the four records that had been waiting
  // move up.
  EXPECT_EQ(sequences(next_datagram(start_ + 60ms)), (std::vector<std::uint64_t>{17, 18, 19, 20}));

  // A delay longer than the measured time gives zero.
  auto late = deliver(3, server_payload(NewestAck{resent, 900000}, false), start_ + 70ms);
  // Sent at 10 ms and acknowledged at 70 ms, so 60 ms were measured against a stated delay of 900
  // ms. The result stops at zero and does not become -840 ms.
  EXPECT_EQ(std::get<received::Payload>(late).round_trip, Clock::duration::zero());
}

TEST_F(OpenLinkTest, ARecordThatCanNeverFitIsRefusedWhereItEnters) {
  EXPECT_EQ(pair_.first.sender.send(bytes_record(1200)), std::unexpected(NotSent::TooLarge));
  // The largest record that fits alone beside the widest report and view still goes out.
  std::size_t largest = 0;
  // Finds the limit by trying each length, so the test does not depend on the exact size of the
  // fields around the record. The checks after it make sure that the limit lies inside the range
  // tried.
  for (std::size_t length = 1000; length < 1200; ++length) {
    if (fits_alone(bytes_record(length))) largest = length;
  }
  ASSERT_GT(largest, 1000u);
  EXPECT_FALSE(fits_alone(bytes_record(largest + 1)));
  ASSERT_TRUE(pair_.first.sender.send(bytes_record(largest)));
  ASSERT_TRUE(pair_.first.sender.send(bytes_record(largest)));
  ASSERT_TRUE(pair_.first.sender.send(bytes_record(3)));
  // The second record does not fit beside the first, and the three-byte one behind it does not
  // overtake it: records leave in order of their sequence.
  EXPECT_EQ(sequences(next_datagram(start_)), (std::vector<std::uint64_t>{1}));
}

TEST_F(OpenLinkTest, OneRecordTooLargeForTheDatagramIsNotCarried) {
  // Queued behind the sender's check: the datagram goes without it.
  link_->queue(bytes_record(1168));
  const auto d = next_datagram(start_);
  EXPECT_TRUE(d.records.empty());
  // The record is left out of the datagram but not dropped; it stays pending.
  EXPECT_EQ(link_->outgoing().pending().size(), 1u);
}

TEST_F(OpenLinkTest, ManyMidSizedRecordsAreCutToWhatFits) {
  // Three records hold 900 bytes. A fourth would make 1200, over the limit of 1171 even before the
  // fields around each record are counted.
  for (int i = 0; i < 10; ++i) link_->queue(bytes_record(300));
  EXPECT_EQ(sequences(next_datagram(start_)), (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST_F(OpenLinkTest, TheReplayWindowRefusesRepeatsAndTheTooOld) {
  struct Step {
    std::uint64_t counter;
    bool accepted;
  };
  // Once 2000 has arrived the window reaches down to 977, which makes 1024 counters with the
  // newest included: 976 is too old and 977 is still taken. Arriving late is no fault in itself,
  // as 1990 and 1500 show; each is refused only when repeated.
  const Step steps[] = {{100, true}, {2000, true}, {900, false}, {1990, true}, {1990, false},
                        {2000, false}, {976, false}, {977, true}, {1500, true}, {1500, false}};
  std::uint64_t replayed = 0;
  for (const Step& step : steps) {
    const bool accepted = std::holds_alternative<received::Payload>(deliver_empty(step.counter));
    EXPECT_EQ(accepted, step.accepted) << step.counter;
    if (!step.accepted) ++replayed;
  }
  // Repeats and counters that are too old go into the same count.
  EXPECT_EQ(counters_.replayed.load(), replayed);

  // The goodbye's counter passes the window and does not move it.
  std::vector<std::uint8_t> goodbye;
  ASSERT_TRUE(noise::seal_goodbye(*keys_.server, kOwnIndex, vey_protocol::GoodbyeReason::Kicked, goodbye));
  const auto t = std::get<wire::datagram::Transport>(*wire::parse(goodbye));
  auto bye = link_->receive(t.receiver, t.counter, t.ciphertext, start_, counters_);
  ASSERT_TRUE(std::holds_alternative<received::Goodbye>(bye));
  EXPECT_EQ(std::get<received::Goodbye>(bye).reason, vey_protocol::GoodbyeReason::Kicked);
  // 1999 is one below the newest and still accepted. Had the goodbye's counter, 2^64 - 2, moved
  // the window, this would be far too old.
  EXPECT_TRUE(std::holds_alternative<received::Payload>(deliver_empty(1999)));
}

// Follows a datagram through the link's checks. A refusal at each stage raises a counter of its
// own, and what it leaves behind depends on how far the datagram got.
TEST_F(OpenLinkTest, RefusalsAreCountedAndTouchNothing) {
  const Clock::time_point later = start_ + 1s;
  // Addressed to index 9 and not to kOwnIndex, so it counts as stray and the time of the last
  // receipt stays as it was.
  EXPECT_TRUE(std::holds_alternative<received::Dropped>(deliver(5, server_payload(std::nullopt, false), later, 9)));
  EXPECT_EQ(counters_.stray.load(), 1u);
  EXPECT_EQ(link_->last_receipt(), start_);

  // Damaged ciphertext: unopened, and the counter is not marked (the real one still arrives).
  noise::SendCipher cipher(keys_.server, kOwnIndex, 6);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(cipher.seal(server_payload(std::nullopt, false), out));
  // Changes one bit of the tag, so the datagram still parses but does not authenticate.
  out.back() ^= 1;
  const auto t = std::get<wire::datagram::Transport>(*wire::parse(out));
  EXPECT_TRUE(std::holds_alternative<received::Dropped>(link_->receive(t.receiver, t.counter, t.ciphertext, later, counters_)));
  EXPECT_EQ(counters_.unopened.load(), 1u);
  EXPECT_EQ(link_->last_receipt(), start_);
  // The same counter 6 is accepted now. Marking it before authentication would let a damaged copy
  // shut out the real datagram.
  EXPECT_TRUE(std::holds_alternative<received::Payload>(deliver(6, server_payload(std::nullopt, false), later)));
  EXPECT_EQ(link_->last_receipt(), later);

  // A head that does not decode (a padding bit set, an empty plaintext): rejected, counter marked.
  EXPECT_TRUE(std::holds_alternative<received::Dropped>(deliver(7, {0x80}, later)));
  EXPECT_TRUE(std::holds_alternative<received::Dropped>(deliver(8, {}, later)));
  EXPECT_EQ(counters_.rejected.load(), 2u);
  // This payload is good, but counter 7 was marked when its first datagram authenticated, even
  // though the head did not decode. It is therefore counted as a repeat and not as rejected.
  EXPECT_TRUE(std::holds_alternative<received::Dropped>(deliver(7, server_payload(std::nullopt, false), later)));
  EXPECT_EQ(counters_.replayed.load(), 1u);

  // Goodbyes whose plaintext does not decode: an unknown reason, a bit set after the reason.
  for (std::uint8_t plaintext : {std::uint8_t{11}, std::uint8_t{0x15}}) {
    // Built by hand because seal_goodbye takes only a GoodbyeReason. 0x15 is the valid reason 5 in
    // the low four bits with one more bit set above it.
    std::vector<std::uint8_t> bye;
    noise::write_transport_head(kOwnIndex, noise::kGoodbyeCounter, bye);
    ASSERT_TRUE(keys_.server->seal(noise::kGoodbyeCounter, std::vector<std::uint8_t>{plaintext}, bye));
    const auto g = std::get<wire::datagram::Transport>(*wire::parse(bye));
    EXPECT_TRUE(std::holds_alternative<received::Dropped>(link_->receive(g.receiver, g.counter, g.ciphertext, later, counters_)));
  }
  // Two bad heads and two bad goodbyes. Both goodbyes use the same counter and neither is counted
  // as a repeat, because that counter bypasses the replay window.
  EXPECT_EQ(counters_.rejected.load(), 4u);
}

TEST_F(OpenLinkTest, TheArrivalMapKeepsTheLast64Counters) {
  const Clock::time_point t0 = start_ + 100ms;
  link_->record_arrival(5, 100, t0);
  link_->record_arrival(7, 100, t0 + 1ms);
  link_->record_arrival(6, 100, t0 + 2ms);
  auto report = link_->report(t0 + 3ms);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->newest, 7u);
  EXPECT_EQ(report->earlier, 0b11u);  // bit 0: counter 6, bit 1: counter 5
  EXPECT_EQ(report->bytes, 300u);
  // The delay runs from the arrival of counter 7, the newest, at 1 ms to the report at 3 ms.
  // Counter 6 came in later, at 2 ms, but does not count for this.
  EXPECT_EQ(report->delay_us, 2000u);
  // Making a report does not clear the count; sealing a datagram does.
  EXPECT_EQ(link_->unreported(), 3u);

}

// Bit n of the map stands for the counter n + 1 below the newest, so 64 bits reach back 64
// counters. A new newest shifts the map up by the distance it moved.
TEST(ArrivalMap, ShiftsByTheDistanceToANewNewest) {
  struct Case {
    std::vector<std::uint64_t> counters;
    std::uint64_t newest;
    std::uint64_t map;
    std::uint32_t counted;
  };
  const Case cases[] = {
      {{10, 74}, 74, std::uint64_t{1} << 63, 2},           // 64 above: the old newest at the map's last bit
      {{10, 75}, 75, 0, 2},                                // 65 above: the map empties
      {{100, 36}, 100, std::uint64_t{1} << 63, 2},         // 64 below: its bit
      {{100, 35}, 100, 0, 1},                              // 65 below: nothing
      {{100, 100}, 100, 0, 1},                             // the newest again
      {{1, 2, 3, 4}, 4, 0b111, 4},
      {{4, 3, 3}, 4, 0b1, 3},                              // a repeat below the newest counts again
  };
  auto keys = testing::session_keys();
  for (const Case& c : cases) {
    auto pair = make_link(nullptr);
    // A new link for each case, as the map and the count would otherwise carry over. The keys can
    // be shared because nothing is sealed here.
    OpenLink link(keys.client, 1, 2, std::move(pair.second), Clock::now());
    for (std::uint64_t counter : c.counters) link.record_arrival(counter, 1, Clock::now());
    auto report = link.report(Clock::now());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->newest, c.newest) << c.counters.size();
    EXPECT_EQ(report->earlier, c.map) << c.newest;
    EXPECT_EQ(link.unreported(), c.counted) << c.newest;
  }
}

TEST_F(OpenLinkTest, SendingResetsTheUnreportedArrivalsAndCarriesTheReport) {
  link_->record_arrival(3, 1000, start_);
  EXPECT_EQ(link_->unreported(), 1u);
  const auto d = next_datagram(start_ + 5ms);
  ASSERT_TRUE(d.report);
  EXPECT_EQ(d.report->newest, 3u);
  EXPECT_EQ(d.report->bytes, 1000u);
  // Recorded at start_ and sealed 5 ms later: the delay is taken at the time of sending, so the
  // server can subtract the time the client held the report.
  EXPECT_EQ(d.report->delay_us, 5000u);
  EXPECT_EQ(link_->unreported(), 0u);
  EXPECT_EQ(link_->last_send(), start_ + 5ms);
  pair_.first.sender.set_view(ClientView{250000, std::nullopt});
  // The view set through the sender half shows up in the next datagram sealed, with no other call
  // on the link.
  EXPECT_EQ(next_datagram(start_ + 6ms).requested_bps, 250000u);
}

}  // namespace
}  // namespace vey_transport::client
