// The client transport against the stand-in spoke on 127.0.0.1: joins, the live link and its end.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "protocol/src/build_id.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/error/json_text.hpp"
#include "vey-common/tests/helpers/sanitizer.hpp"
#include "vey-transport/src/client/receiving.hpp"
#include "vey-transport/src/wire/datagram.hpp"
#include "vey-transport/tests/support/client_datagram.hpp"
#include "vey-transport/tests/support/harness.hpp"
#include "vey-transport/tests/support/spoke.hpp"

namespace vey_transport::client {
namespace {

using namespace std::chrono_literals;
using testing::Admit;
using testing::Harness;
using testing::ManualTiming;
using testing::OpenedDatagram;
using testing::SpokeOptions;
using testing::StandInSpoke;
using vey_protocol::GoodbyeReason;

template <class T>
const T* error_as(const JoinResult& result) {
  return result ? nullptr : std::get_if<T>(&result.error());
}

std::string error_json(const JoinResult& result) {
  return result ? "ok" : vey_common::error::compact(vey_common::error::json(result.error()));
}

// Drains the event queue until it closes or `wait` passes without an event.
struct Drained {
  std::size_t payloads = 0;
  std::optional<LinkEnded> finished;
  bool closed = false;
};
// The wait only runs out when a test fails, so it leaves a loaded machine plenty of room.
Drained drain(Link& link, std::chrono::milliseconds wait = 5000ms) {
  Drained out;
  for (;;) {
    auto event = link.events.recv_for(wait);
    if (!event) {
      out.closed = event.error() == vey_common::runtime::RecvFailure::Closed;
      return out;
    }
    if (std::holds_alternative<link_event::Payload>(*event)) {
      ++out.payloads;
    } else {
      out.finished = std::get<link_event::Finished>(*event).ended;
    }
  }
}

// Starts a join to `spoke` and waits until the spoke has one more open than before. Whatever the
// client sent from its socket before this barrier has been sent before that open.
std::future<JoinResult> barrier(Harness& harness, StandInSpoke& spoke) {
  const std::size_t opens = spoke.count_of(0);
  auto pending = harness.start_join(spoke.endpoint(), {1});
  EXPECT_TRUE(spoke.wait_for([&] { return spoke.count_of(0) > opens; }));
  return pending;
}

TEST(Transport, BindsAnyAddressAndOpensWithThe88ByteDatagram) {
  Harness harness;
  const Endpoint local = harness.transport().local_endpoint();
  EXPECT_EQ(local.address(), asio::ip::address_v4::any());
  EXPECT_NE(local.port(), 0);

  StandInSpoke spoke({.answer_opens = false});
  auto pending = harness.start_join(spoke.endpoint(), {1, 2, 3});
  ASSERT_TRUE(spoke.wait_for([&] { return spoke.count_of(0) == 1; }));
  const auto arrived = spoke.arrived();
  EXPECT_EQ(arrived[0].bytes, wire::open_datagram(vey_protocol::session::Prelude::this_build()));
  EXPECT_EQ(arrived[0].bytes.size(), 88u);
  harness.clock()->advance(1s);
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  auto result = pending.get();
  ASSERT_NE(error_as<join_error::Silent>(result), nullptr) << error_json(result);
  EXPECT_EQ(error_as<join_error::Silent>(result)->spoke, spoke.endpoint());
}

TEST(Transport, ASilentSpokeGetsOpensEvery250msThenTheJoinIsSilentAt1s) {
  Harness harness;
  ManualTiming& clock = *harness.clock();
  StandInSpoke spoke({.answer_opens = false});
  auto pending = harness.start_join(spoke.endpoint(), {1});
  ASSERT_TRUE(spoke.wait_for([&] { return spoke.count_of(0) == 1; }));
  // Each open is due exactly 250 ms after the last: the task sleeps until then.
  for (int sent = 1; sent < 4; ++sent) {
    const auto due = clock.start() + sent * 250ms;
    ASSERT_EQ(clock.next_sleep(), due) << sent;
    clock.advance_to(due);
    ASSERT_TRUE(spoke.wait_for([&] { return spoke.count_of(0) == static_cast<std::size_t>(sent) + 1; })) << sent;
  }
  // The fourth resend would be due at the limit, which ends the join instead.
  ASSERT_EQ(clock.next_sleep(), clock.start() + 1s);
  clock.advance(250ms);
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  auto result = pending.get();
  const auto* silent = error_as<join_error::Silent>(result);
  ASSERT_NE(silent, nullptr) << error_json(result);
  EXPECT_EQ(silent->waited, 1s);
  static_cast<void>(barrier(harness, spoke));
  EXPECT_EQ(spoke.count_of(0), 5u);  // the four, and the barrier's
}

TEST(Transport, AnotherBuildFailsTheJoinWithBuildMismatchAtTheLimit) {
  Harness harness;
  ManualTiming& clock = *harness.clock();
  StandInSpoke spoke({.build = "0123456789ab"});
  auto pending = harness.start_join(spoke.endpoint(), {1});
  for (int sent = 1; sent <= 4; ++sent) {
    // The open went on being resent. Each answer is in the client's socket before the clock moves
    // on, and the socket is read before a deadline, even the last one's at the limit.
    ASSERT_TRUE(spoke.wait_for([&] { return spoke.count_of(0) == static_cast<std::size_t>(sent); }));
    clock.advance(250ms);
  }
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  auto result = pending.get();
  const auto* mismatch = error_as<join_error::BuildMismatch>(result);
  ASSERT_NE(mismatch, nullptr) << error_json(result);
  EXPECT_EQ(mismatch->client, vey_protocol::BuildId::this_build());
  EXPECT_EQ(mismatch->server, "0123456789ab");
  EXPECT_EQ(spoke.count_of(2), 0u);
}

TEST(Transport, ALateAnswerRestartsTheLimitForTheHandshake) {
  Harness harness;
  ManualTiming& clock = *harness.clock();
  // The third open (at 500 ms) is the first answered.
  StandInSpoke spoke({.ignore_opens = 2, .answer_initiations = false});
  auto pending = harness.start_join(spoke.endpoint(), {1});
  for (int sent = 1; sent < 3; ++sent) {
    ASSERT_TRUE(spoke.wait_for([&] { return spoke.count_of(0) == static_cast<std::size_t>(sent); }));
    ASSERT_EQ(clock.next_sleep(), clock.start() + sent * 250ms);
    clock.advance(250ms);
  }
  ASSERT_TRUE(spoke.wait_for([&] { return spoke.count_of(2) == 1; }));
  const auto answered = clock.start() + 500ms;
  // The initiation is resent every 250 ms from the answer, and the limit is 1 s from the answer,
  // not from the connect.
  for (int sent = 1; sent < 4; ++sent) {
    ASSERT_EQ(clock.next_sleep(), answered + sent * 250ms) << sent;
    clock.advance(250ms);
    ASSERT_TRUE(spoke.wait_for([&] { return spoke.count_of(2) == static_cast<std::size_t>(sent) + 1; })) << sent;
  }
  ASSERT_EQ(clock.next_sleep(), answered + 1s);
  clock.advance(250ms);
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  auto result = pending.get();
  const auto* silent = error_as<join_error::Silent>(result);
  ASSERT_NE(silent, nullptr) << error_json(result);
  EXPECT_EQ(silent->waited, 1s);
  EXPECT_EQ(spoke.count_of(0), 3u);
}

TEST(Transport, AResponseThatFailsSendsTheClientBackToTheOpen) {
  Harness harness;
  StandInSpoke spoke({.damaged_responses = 1});
  auto result = harness.join(spoke.endpoint());
  ASSERT_TRUE(result) << error_json(result);
  EXPECT_EQ(harness.transport().counters().unopened.load(), 1u);
  EXPECT_GE(spoke.count_of(0), 2u);
  EXPECT_GE(spoke.count_of(2), 2u);
}

TEST(Transport, AdmissionAnswersTheJoinAndIsTheLinksFirstEvent) {
  for (bool asks_ack : {false, true}) {
    SCOPED_TRACE(asks_ack);
    Harness harness;
    StandInSpoke spoke({.admission_asks_ack = asks_ack, .keep_alive = 0ms});
    auto result = harness.join(spoke.endpoint(), {9, 8, 7});
    ASSERT_TRUE(result) << error_json(result);
    ASSERT_TRUE(result->link);
    const auto* admitted = std::get_if<vey_protocol::Admitted>(&result->admission);
    ASSERT_NE(admitted, nullptr);
    EXPECT_TRUE(std::holds_alternative<vey_protocol::admitted::Joined>(*admitted));

    // The first datagram carried the opening as record 1.
    const auto sent = spoke.client_datagrams();
    ASSERT_FALSE(sent.empty());
    ASSERT_TRUE(sent[0].read);
    ASSERT_EQ(sent[0].read->records.size(), 1u);
    EXPECT_EQ(sent[0].read->records[0].first, 1u);
    EXPECT_EQ(sent[0].read->records[0].second, (std::vector<std::uint8_t>{9, 8, 7}));
    EXPECT_FALSE(sent[0].read->report);

    auto first = result->link->events.recv_for(1s);
    ASSERT_TRUE(first);
    const auto& payload = std::get<link_event::Payload>(*first);
    EXPECT_TRUE(find_admission(payload.bytes).has_value());

    // The link is live: a later payload arrives as an event, and the client's datagrams report it.
    spoke.send_payload({}, true);
    auto second = result->link->events.recv_for(1s);
    ASSERT_TRUE(second) << "the link must be live after an admission";
    EXPECT_TRUE(std::holds_alternative<link_event::Payload>(*second));
    EXPECT_TRUE(spoke.wait_for([&] {
      const auto all = spoke.client_datagrams();
      return !all.empty() && all.back().read && all.back().read->report &&
             all.back().read->report->newest == std::get<link_event::Payload>(*second).counter;
    }));
  }
}

TEST(Transport, ARefusalAnswersWithoutALink) {
  for (int before : {0, 3}) {
    SCOPED_TRACE(before);
    Harness harness;
    StandInSpoke spoke({.admit = Admit::Refused, .records_before_admission = before});
    auto result = harness.join(spoke.endpoint());
    ASSERT_TRUE(result) << error_json(result);
    EXPECT_FALSE(result->link);
    EXPECT_EQ(std::get<vey_protocol::Refusal>(result->admission), vey_protocol::Refusal::Full);
    // No link is left behind for the goodbye: nothing is sent.
    EXPECT_EQ(harness.transport().goodbye(GoodbyeReason::Quit), Farewell::NoLink);
    static_cast<void>(barrier(harness, spoke));
    for (const auto& d : spoke.client_datagrams()) EXPECT_NE(d.counter, noise::kGoodbyeCounter);
  }
}

TEST(Transport, AGoodbyeWhileAdmittingFailsTheJoin) {
  Harness harness;
  StandInSpoke spoke({.admit = Admit::Silent});
  auto pending = harness.start_join(spoke.endpoint(), {1});
  ASSERT_TRUE(spoke.wait_for([&] { return !spoke.client_datagrams().empty(); }));
  spoke.send_goodbye(GoodbyeReason::Shutdown);
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  auto result = pending.get();
  const auto* goodbye = error_as<join_error::Goodbye>(result);
  ASSERT_NE(goodbye, nullptr) << error_json(result);
  EXPECT_EQ(goodbye->reason, GoodbyeReason::Shutdown);
  EXPECT_EQ(error_json(result), R"({"Goodbye":"Shutdown"})");
}

TEST(Transport, ALiveLinkEndsWithTheServersGoodbye) {
  Harness harness;
  StandInSpoke spoke;
  auto result = harness.join(spoke.endpoint());
  ASSERT_TRUE(result && result->link) << error_json(result);
  spoke.send_goodbye(GoodbyeReason::Kicked);
  auto drained = drain(*result->link);
  ASSERT_TRUE(drained.finished);
  EXPECT_EQ(*drained.finished, LinkEnded(link_ended::Goodbye{GoodbyeReason::Kicked}));
  EXPECT_TRUE(drained.closed);
}

TEST(Transport, ALiveLinkSendsEvery50msAndIsSilent3sAfterItsLastReceipt) {
  Harness harness;
  ManualTiming& clock = *harness.clock();
  StandInSpoke spoke({.admit = Admit::Joined, .records_before_admission = 2, .keep_alive = 0ms});
  auto result = harness.join(spoke.endpoint());
  ASSERT_TRUE(result && result->link) << error_json(result);
  ASSERT_TRUE(result->link->events.recv_for(5s));  // the admission, received at the start
  // A payload at 1 s moves the last receipt, and with it the silence limit, to 4 s.
  const auto receipt = clock.start() + 1s;
  // The opening went at 0; then a datagram every 50 ms, each due 50 ms after the last.
  int sent = 1;
  for (auto due = clock.start() + 50ms; due < receipt + 3s; due += 50ms) {
    ASSERT_EQ(clock.next_sleep(), due);
    clock.advance_to(due);
    ++sent;
    if (due == receipt) {
      spoke.send_payload({}, false);
      ASSERT_TRUE(result->link->events.recv_for(5s));
    }
  }
  ASSERT_EQ(clock.next_sleep(), receipt + 3s);
  clock.advance(50ms);
  auto drained = drain(*result->link);
  ASSERT_TRUE(drained.finished);
  EXPECT_EQ(*drained.finished, LinkEnded(link_ended::Silent{receipt}));
  EXPECT_TRUE(drained.closed);
  ASSERT_EQ(sent, 80);
  ASSERT_TRUE(spoke.wait_for([&] { return spoke.client_datagrams().size() >= 80; }));
  const auto datagrams = spoke.client_datagrams();
  ASSERT_EQ(datagrams.size(), 80u);
  for (std::size_t i = 0; i < datagrams.size(); ++i) EXPECT_EQ(datagrams[i].counter, i);
}

TEST(Transport, AnUnreadBacklogEndsTheLink) {
  Harness harness;
  StandInSpoke spoke({.keep_alive = 0ms});
  auto result = harness.join(spoke.endpoint());
  ASSERT_TRUE(result && result->link) << error_json(result);
  // The session reads nothing while the spoke sends until the queue holds 4096 payloads and the
  // end. The spoke sends 64 at a time, each time after the client took the last ones, so none is
  // lost in the system's buffers.
  std::size_t sent = 1;  // the admission
  while (result->link->events.len() < kBacklogEvents + 1) {
    for (int i = 0; i < 64; ++i) spoke.send_payload({}, false);
    sent += 64;
    ASSERT_TRUE(spoke.wait_for([&] { return result->link->events.len() >= std::min(sent, kBacklogEvents + 1); }))
        << result->link->events.len() << " of " << sent;
  }
  auto drained = drain(*result->link, 500ms);
  ASSERT_TRUE(drained.finished);
  EXPECT_EQ(*drained.finished, LinkEnded(link_ended::Backlog{}));
  EXPECT_EQ(drained.payloads, kBacklogEvents);
}

TEST(Transport, ConnectionRefusedFailsAJoinButIsOnlyCountedWhileLive) {
  Harness harness;
  ManualTiming& clock = *harness.clock();
  Endpoint closed;
  {
    StandInSpoke gone({.answer_opens = false});
    closed = gone.endpoint();
  }
  auto result = harness.join(closed);
  const auto* unreachable = error_as<join_error::Unreachable>(result);
  ASSERT_NE(unreachable, nullptr) << error_json(result);
  EXPECT_EQ(unreachable->spoke, closed);
  EXPECT_EQ(unreachable->io.os_code, ECONNREFUSED);

  StandInSpoke spoke({.keep_alive = 0ms});
  auto live = harness.join(spoke.endpoint());
  ASSERT_TRUE(live && live->link) << error_json(live);
  spoke.close_socket();
  // Keep-alives to the closed port come back refused; the link goes on until it is silent.
  const auto joined = clock.now();
  clock.advance(50ms);
  ASSERT_EQ(clock.next_sleep(), joined + 100ms);
  const auto& counters = harness.transport().counters();
  ASSERT_TRUE(spoke.wait_for([&] {
    if (counters.refused.load() > 0) return true;
    clock.advance_to(*clock.next_sleep());  // one more keep-alive, until the refusal comes back
    return false;
  }));
  EXPECT_TRUE(live->link->events.try_recv());  // the admission, and nothing ended the link
  clock.advance_to(joined + 3s);
  auto drained = drain(*live->link);
  ASSERT_TRUE(drained.finished);
  EXPECT_EQ(*drained.finished, LinkEnded(link_ended::Silent{joined}));
}

TEST(Transport, RecordsReachTheSpokeAndLeaveOnlyWhenAcknowledged) {
  Harness harness;
  StandInSpoke spoke({.keep_alive = 0ms});
  auto result = harness.join(spoke.endpoint());
  ASSERT_TRUE(result && result->link) << error_json(result);
  for (std::uint8_t i = 0; i < 20; ++i) {
    ASSERT_TRUE(result->link->sender.send(vey_protocol::session::client_record::Bytes{{i}}));
  }
  // Sequences 2..21 follow the opening (1). Each record calls for a datagram at once, which carries the
  // 16 oldest that are pending, so until an acknowledgement comes only 2..17 went out.
  const auto seen = [&] {
    std::set<std::uint64_t> sequences;
    for (const auto& d : spoke.client_datagrams()) {
      if (!d.read) continue;
      EXPECT_LE(d.read->records.size(), 16u);
      for (const auto& [sequence, bytes] : d.read->records) sequences.insert(sequence);
    }
    return sequences;
  };
  ASSERT_TRUE(spoke.wait_for([&] { return seen().size() == 17; })) << ::testing::PrintToString(seen());
  EXPECT_EQ(*seen().rbegin(), 17u);  // 1, the opening, and 2..17
  // Each payload acknowledges the newest client datagram and asks for an answer at once: the
  // records leave the client's datagrams once a datagram that carried them is acknowledged, and
  // the ones behind them go out.
  bool emptied = false;
  for (int round = 0; round < 4 && !emptied; ++round) {
    const std::size_t before = spoke.client_datagrams().size();
    spoke.send_payload({}, true);
    ASSERT_TRUE(spoke.wait_for([&] { return spoke.client_datagrams().size() > before; }));
    const auto last = spoke.client_datagrams().back();
    ASSERT_TRUE(last.read);
    emptied = last.read->records.empty();
  }
  EXPECT_TRUE(emptied);
  EXPECT_EQ(seen().size(), 21u);  // none was skipped
  EXPECT_EQ(result->link->sender.send(testing::bytes_record(1200)), std::unexpected(NotSent::TooLarge));
}

TEST(Transport, GoodbyeSendsOneDatagramAndDropsTheLinkWithoutFinished) {
  Harness harness;
  EXPECT_EQ(harness.transport().goodbye(GoodbyeReason::Quit), Farewell::NoLink);  // nothing to send

  StandInSpoke spoke;
  auto result = harness.join(spoke.endpoint());
  ASSERT_TRUE(result && result->link) << error_json(result);
  EXPECT_EQ(harness.transport().goodbye(GoodbyeReason::Quit), Farewell::Sent);
  auto drained = drain(*result->link);
  EXPECT_TRUE(drained.closed);
  EXPECT_FALSE(drained.finished);
  ASSERT_TRUE(spoke.wait_for([&] { return !spoke.client_datagrams().empty() && !spoke.client_datagrams().back().read; }));
  std::size_t goodbyes = 0;
  for (const auto& a : spoke.arrived()) {
    auto parsed = wire::parse(a.bytes);
    if (parsed && std::holds_alternative<wire::datagram::Transport>(*parsed) &&
        std::get<wire::datagram::Transport>(*parsed).counter == noise::kGoodbyeCounter) {
      ++goodbyes;
      EXPECT_EQ(a.bytes.size(), 30u);
    }
  }
  EXPECT_EQ(goodbyes, 1u);
  EXPECT_EQ(spoke.client_datagrams().back().plaintext, (std::vector<std::uint8_t>{5}));
  EXPECT_EQ(result->link->sender.send(vey_protocol::session::client_record::Bytes{{1}}),
            std::unexpected(NotSent::Closed));
  EXPECT_EQ(harness.transport().goodbye(GoodbyeReason::Quit), Farewell::NoLink);  // already gone: nothing more
}

TEST(Transport, ASecondConnectDropsTheOldLink) {
  Harness harness;
  {
    // A join still opening is dropped too: its joiner hears nothing and reads Silent at once.
    StandInSpoke mute({.answer_opens = false});
    auto pending = harness.start_join(mute.endpoint(), {1});
    ASSERT_TRUE(mute.wait_for([&] { return mute.count_of(0) >= 1; }));
    StandInSpoke other;
    auto joined = harness.join(other.endpoint());
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    auto dropped = pending.get();
    ASSERT_NE(error_as<join_error::Silent>(dropped), nullptr) << error_json(dropped);
    EXPECT_EQ(error_as<join_error::Silent>(dropped)->waited, 0s);  // the clock never moved
    ASSERT_TRUE(joined && joined->link) << error_json(joined);
  }
  StandInSpoke first;
  auto one = harness.join(first.endpoint());
  ASSERT_TRUE(one && one->link) << error_json(one);
  StandInSpoke second;
  auto two = harness.join(second.endpoint());
  ASSERT_TRUE(two && two->link) << error_json(two);
  auto drained = drain(*one->link);
  EXPECT_TRUE(drained.closed);
  EXPECT_FALSE(drained.finished);
  second.send_payload({}, false);
  auto event = two->link->events.recv_for(5s);
  ASSERT_TRUE(event);
}

TEST(Transport, AnAdmissionThatNeverComesEndsTheJoinAfterResendingTheOpeningRecord) {
  Harness harness;
  ManualTiming& clock = *harness.clock();
  StandInSpoke spoke({.admit = Admit::Silent});
  auto pending = harness.start_join(spoke.endpoint(), {4, 2});
  ASSERT_TRUE(spoke.wait_for([&] { return spoke.client_datagrams().size() == 1; }));
  const auto opened = clock.now();
  // A datagram every 50 ms from the handshake's end, until the limit 1 s after it.
  for (auto due = opened + 50ms; due < opened + 1s; due += 50ms) {
    ASSERT_EQ(clock.next_sleep(), due);
    clock.advance_to(due);
  }
  ASSERT_EQ(clock.next_sleep(), opened + 1s);
  clock.advance(50ms);
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  auto result = pending.get();
  ASSERT_NE(error_as<join_error::Silent>(result), nullptr) << error_json(result);
  EXPECT_EQ(error_as<join_error::Silent>(result)->waited, 1s);
  // The failed join dropped the link: the goodbye has nothing to say.
  EXPECT_TRUE(harness.transport().goodbye(GoodbyeReason::Quit));
  static_cast<void>(barrier(harness, spoke));
  // The datagrams of this link, whose opening is {4, 2} (the barrier's join has its own).
  std::vector<OpenedDatagram> sent;
  for (const auto& d : spoke.client_datagrams()) {
    EXPECT_NE(d.counter, noise::kGoodbyeCounter);
    if (d.read && d.read->records.size() == 1 && d.read->records[0].second == std::vector<std::uint8_t>{4, 2}) {
      sent.push_back(d);
    }
  }
  ASSERT_EQ(sent.size(), 20u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].counter, i);  // never acknowledged, so the opening record went in every one
    EXPECT_EQ(sent[i].read->records[0].first, 1u);
  }
}

TEST(Transport, AGoodbyeWhileAdmittingSendsItAndTheJoinEndsSilent) {
  Harness harness;
  StandInSpoke spoke({.admit = Admit::Silent});
  auto pending = harness.start_join(spoke.endpoint(), {1});
  ASSERT_TRUE(spoke.wait_for([&] { return !spoke.client_datagrams().empty(); }));
  EXPECT_TRUE(harness.transport().goodbye(GoodbyeReason::Quit));
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  auto result = pending.get();
  ASSERT_NE(error_as<join_error::Silent>(result), nullptr) << error_json(result);
  ASSERT_TRUE(spoke.wait_for([&] { return spoke.client_datagrams().back().counter == noise::kGoodbyeCounter; }));
}

TEST(Transport, AnOpeningThatCanNeverBeCarriedFailsTheJoinBeforeAnythingIsSent) {
  Harness harness;
  StandInSpoke spoke;
  auto result = harness.join(spoke.endpoint(), std::vector<std::uint8_t>(1200, 7));
  const auto* too_large = error_as<join_error::OpeningTooLarge>(result);
  ASSERT_NE(too_large, nullptr) << error_json(result);
  EXPECT_EQ(too_large->length, 1200u);
  EXPECT_EQ(error_json(result), R"({"OpeningTooLarge":{"length":1200}})");
  EXPECT_TRUE(spoke.arrived().empty());
  // The largest opening that fits goes out whole as record 1.
  std::size_t largest = 0;
  for (std::size_t length = 1100; length < 1200; ++length) {
    if (fits_alone(testing::bytes_record(length))) largest = length;
  }
  auto joined = harness.join(spoke.endpoint(), std::vector<std::uint8_t>(largest, 0x5a));
  ASSERT_TRUE(joined && joined->link) << error_json(joined);
  const auto sent = spoke.client_datagrams();
  ASSERT_TRUE(!sent.empty() && sent[0].read && sent[0].read->records.size() == 1u);
  EXPECT_EQ(sent[0].read->records[0].second.size(), largest);
}

TEST(Transport, TheSixteenthUnreportedArrivalIsAnsweredAtOnce) {
  Harness harness;  // the clock stays still: no keep-alive is ever due
  StandInSpoke spoke({.keep_alive = 0ms});
  auto result = harness.join(spoke.endpoint());
  ASSERT_TRUE(result && result->link) << error_json(result);
  // The admission was the first arrival; 14 more leave 15 unreported and nothing is sent.
  const std::size_t before = spoke.client_datagrams().size();
  for (int i = 0; i < 14; ++i) spoke.send_payload({}, false);
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(result->link->events.recv_for(5s));
  spoke.send_payload({}, false);
  auto sixteenth = result->link->events.recv_for(5s);
  ASSERT_TRUE(sixteenth);
  // Exactly one datagram, after the sixteenth: one sent earlier would have reset the count.
  ASSERT_TRUE(spoke.wait_for([&] { return spoke.client_datagrams().size() == before + 1; }));
  const auto report = spoke.client_datagrams().back().read->report;
  ASSERT_TRUE(report);
  EXPECT_EQ(report->newest, std::get<link_event::Payload>(*sixteenth).counter);
  EXPECT_EQ(report->earlier, 0x7fffu);  // the 15 before it; the decoy before the admission was not taken
}

TEST(LinkSender, RefusesWhenFullAndOnceTheLinkIsGone) {
  auto [link, end] = make_link(nullptr);
  for (std::size_t i = 0; i < kRecordCapacity; ++i) {
    ASSERT_TRUE(link.sender.send(vey_protocol::session::client_record::Bytes{{1}}));
  }
  EXPECT_EQ(link.sender.send(vey_protocol::session::client_record::Bytes{{1}}), std::unexpected(NotSent::Full));
  { LinkEnd gone = std::move(end); }
  EXPECT_EQ(link.sender.send(vey_protocol::session::client_record::Bytes{{1}}), std::unexpected(NotSent::Closed));
  EXPECT_EQ(vey_common::error::compact(vey_common::error::json(NotSent::Full)), R"("Full")");
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// What the flood sends, and which counter each kind must move.
struct Flood {
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  std::vector<std::uint8_t> random_bytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(next() >> 24);
    return bytes;
  }
};

struct Expected {
  std::uint64_t rejected = 0, stray = 0, replayed = 0, unopened = 0;
  [[nodiscard]] std::uint64_t total() const { return rejected + stray + replayed + unopened; }
};

std::uint64_t counted(const Counters& c) {
  return c.rejected.load() + c.stray.load() + c.replayed.load() + c.unopened.load();
}

TEST(Transport, AFloodOfGarbageLeavesTheLinkAliveAndMemoryFlat) {
  // On the steady clock with the real 3 s silence limit: the spoke's keep-alives (every 20 ms) must
  // go on reaching the link through the flood, or it ends as Silent.
  Harness harness(testing::real_config(), steady_timing());
  StandInSpoke spoke;
  auto result = harness.join(spoke.endpoint());
  ASSERT_TRUE(result && result->link) << error_json(result);
  Link& link = *result->link;
  const std::uint32_t own_index = spoke.client_index();

  // Valid datagrams that the client took, to replay.
  std::vector<std::vector<std::uint8_t>> captured;
  std::set<std::uint64_t> waiting;
  for (int i = 0; i < 16; ++i) {
    captured.push_back(spoke.seal_payload({}, false));
    waiting.insert(std::get<wire::datagram::Transport>(*wire::parse(captured.back())).counter);
    spoke.send_raw(captured.back());
  }
  while (!waiting.empty()) {
    auto event = link.events.recv_for(5s);
    ASSERT_TRUE(event && std::holds_alternative<link_event::Payload>(*event));
    waiting.erase(std::get<link_event::Payload>(*event).counter);
  }

  std::atomic<bool> flooding{true};
  std::atomic<bool> finished{false};
  std::thread session([&] {
    while (flooding) {
      auto event = link.events.recv_for(10ms);
      if (event && std::holds_alternative<link_event::Finished>(*event)) finished = true;
    }
  });
  const Counters& counters = harness.transport().counters();
  const Expected before{counters.rejected.load(), counters.stray.load(), counters.replayed.load(),
                        counters.unopened.load()};
  // The client is never more than one burst behind, so nothing is lost in the system's buffers and
  // every datagram sent is one the client judged.
  const auto caught_up = [&](const Expected& expected) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (counted(counters) < before.total() + expected.total()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::yield();
    }
    return true;
  };
  Flood flood;
  Expected expected;
  const auto send = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      switch (flood.next() % 3) {
        case 0: {  // random bytes of 0 to 1500, the type byte often one of the five
          auto bytes = flood.random_bytes(flood.next() % 1501);
          if (!bytes.empty() && flood.next() % 2 == 0) bytes[0] = static_cast<std::uint8_t>(flood.next() % 6);
          const std::size_t size = bytes.size();
          if (size == 0 || size > wire::kMaxDatagramBytes) {
            ++expected.rejected;
          } else if (bytes[0] == 4 && size >= wire::kMinTransportBytes) {
            if (bytes[1] == static_cast<std::uint8_t>(own_index)) bytes[1] ^= 1;  // another session's
            ++expected.stray;
          } else if (bytes[0] == 3 && size == wire::kResponseBytes) {
            // A response while live is ignored.
          } else {
            if (bytes[0] == 1 && size > 1) bytes[1] = 'W';  // never the prelude's magic
            ++expected.rejected;
          }
          spoke.send_raw(bytes);
          break;
        }
        case 1: {  // the link's own session index and a fresh counter: the decryption fails
          std::vector<std::uint8_t> bytes;
          noise::write_transport_head(own_index, (std::uint64_t{1} << 40) + flood.next() % (1u << 30), bytes);
          const auto ciphertext = flood.random_bytes(16 + flood.next() % (wire::kMaxDatagramBytes - 29 + 1));
          bytes.insert(bytes.end(), ciphertext.begin(), ciphertext.end());
          ++expected.unopened;
          spoke.send_raw(bytes);
          break;
        }
        default:  // a replay of a datagram the client took
          ++expected.replayed;
          spoke.send_raw(captured[flood.next() % captured.size()]);
      }
    }
  };

  // A first round brings the pools and queues to their working size.
  for (int burst = 0; burst < 100; ++burst) {
    send(32);
    ASSERT_TRUE(caught_up(expected)) << "burst " << burst;
  }
  const long resident_before = resident_kib();
  for (int burst = 0; burst < 1500; ++burst) {
    send(32);
    ASSERT_TRUE(caught_up(expected)) << "burst " << burst;
  }
  ASSERT_TRUE(spoke.wait_for([&] { return link.events.len() == 0; }));
  const long resident_after = resident_kib();
  flooding = false;
  session.join();

  // AddressSanitizer keeps freed blocks in its quarantine (256 MiB by default), so the resident
  // size grows with every free there and says nothing of what the link keeps; its leak check
  // covers that build, and the plain build measures the growth.
  if (!vey_common::testing::kAddressSanitizer) {
    EXPECT_LT(resident_after - resident_before, 8 * 1024) << "KiB";
  }
  EXPECT_EQ(counters.rejected.load() - before.rejected, expected.rejected);
  EXPECT_EQ(counters.stray.load() - before.stray, expected.stray);
  EXPECT_EQ(counters.replayed.load() - before.replayed, expected.replayed);
  EXPECT_EQ(counters.unopened.load() - before.unopened, expected.unopened);
  EXPECT_EQ(counters.refused.load() + counters.receive_errors.load(), 0u);
  EXPECT_GT(expected.stray, 1000u);
  EXPECT_GT(expected.unopened, 1000u);
  // Still linked: nothing ended the link, and a real payload gets through.
  EXPECT_FALSE(finished);
  const auto last = spoke.seal_payload({}, false);
  spoke.send_raw(last);
  const std::uint64_t last_counter = std::get<wire::datagram::Transport>(*wire::parse(last)).counter;
  for (;;) {
    auto event = link.events.recv_for(5s);
    ASSERT_TRUE(event) << "the link ended under the flood";
    ASSERT_TRUE(std::holds_alternative<link_event::Payload>(*event));
    if (std::get<link_event::Payload>(*event).counter == last_counter) break;  // the keep-alives come between
  }
}

// The steady clock for the receive task, which also notes how long the worker has run (its thread's
// CPU time) whenever the task reads the clock, at most once every 100 µs. A gap between two of the
// client's sends can then be told apart from time in which the machine kept the worker off its cores.
class RunningTimeTiming final : public Timing {
 public:
  [[nodiscard]] Clock::time_point now() const override {
    const Clock::time_point at = Clock::now();
    if (std::this_thread::get_id() != worker_.load()) return at;
    std::lock_guard lock(mutex_);
    if (notes_.empty() || at - notes_.back().first >= 100us) notes_.emplace_back(at, ran());
    return at;
  }
  [[nodiscard]] asio::awaitable<void> sleep(std::optional<Clock::time_point> due) override {
    worker_ = std::this_thread::get_id();  // only the receive task sleeps, on the worker
    return steady_.sleep(due);
  }
  void interrupt() override { steady_.interrupt(); }
  void release() override { steady_.release(); }

  // How long the worker had run by `at` (by its last note at or before it); zero before any note.
  [[nodiscard]] std::chrono::nanoseconds ran_by(Clock::time_point at) const {
    std::lock_guard lock(mutex_);
    const auto after = std::upper_bound(notes_.begin(), notes_.end(), at,
                                        [](Clock::time_point t, const auto& note) { return t < note.first; });
    return after == notes_.begin() ? std::chrono::nanoseconds(0) : std::prev(after)->second;
  }

 private:
  static std::chrono::nanoseconds ran() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  }

  mutable std::mutex mutex_;
  mutable std::vector<std::pair<Clock::time_point, std::chrono::nanoseconds>> notes_;
  std::atomic<std::thread::id> worker_{};
  SteadyTiming steady_;
};

// A flood faster than the client reads keeps its socket readable without a pause. The task must
// still send its keep-alives (every 50 ms) and its records. The gaps between the client's datagrams
// are taken from the spoke's system stamps of their arrival and counted in the time the worker ran
// within them: on a loaded machine a gap on the wall clock also holds whatever time the scheduler
// kept the worker waiting (half a second at times on a busy shared machine), which says nothing of
// the task. Counted so, a gap stays under 150 ms, three keep-alive periods; a task that reads its
// socket to the end ran 240 ms and more between two sends in this 2-second flood.
TEST(Transport, AFloodFasterThanTheClientReadsHoldsBackNoKeepAliveNorRecord) {
  constexpr auto kLongestGap = 150ms;
  constexpr std::size_t kFloodDatagrams = 4'000'000;
  // Under the 3 s silence limit: the spoke's own keep-alives mostly find the client's buffer full.
  constexpr auto kFloodAtMost = 2s;
  constexpr int kRecords = 8;

  auto timing = std::make_shared<RunningTimeTiming>();
  Harness harness(testing::real_config(), timing);
  StandInSpoke spoke;
  auto result = harness.join(spoke.endpoint());
  ASSERT_TRUE(result && result->link) << error_json(result);
  Link& link = *result->link;
  const std::uint32_t own_index = spoke.client_index();

  std::atomic<bool> draining{true};
  std::atomic<bool> finished{false};
  std::thread session([&] {
    while (draining) {
      auto event = link.events.recv_for(10ms);
      if (event && std::holds_alternative<link_event::Finished>(*event)) finished = true;
    }
  });

  // Full-sized datagrams with the link's own session index and counters far ahead of the replay
  // window, one after another: each one costs the client a whole decryption, which fails.
  Flood flood;
  constexpr std::size_t kForged = 480;
  std::vector<std::uint8_t> forged;
  for (std::size_t i = 0; i < kForged; ++i) {
    const std::size_t start = forged.size();
    noise::write_transport_head(own_index, (std::uint64_t{1} << 40) + flood.next() % (1u << 30), forged);
    const auto ciphertext = flood.random_bytes(wire::kMaxDatagramBytes - (forged.size() - start));
    forged.insert(forged.end(), ciphertext.begin(), ciphertext.end());
  }

  const Counters& counters = harness.transport().counters();
  const std::uint64_t unopened_before = counters.unopened.load();
  std::atomic<std::size_t> sent{0};
  std::atomic<bool> flooding{true};
  const auto flood_start = std::chrono::steady_clock::now();
  std::thread flooder([&] {
    while (sent < kFloodDatagrams && std::chrono::steady_clock::now() - flood_start < kFloodAtMost) {
      const std::size_t taken = spoke.flood(forged, wire::kMaxDatagramBytes);
      sent += taken;
      if (taken < kForged) break;  // the system refused it: the check below reports a flood too weak
    }
    flooding = false;
  });
  // Records queued by the main thread while the flood lasts, each with the time it was queued.
  std::vector<std::pair<std::uint8_t, Clock::time_point>> queued;
  for (int i = 0; i < kRecords && flooding; ++i) {
    std::this_thread::sleep_for(100ms);
    const auto at = Clock::now();
    EXPECT_TRUE(link.sender.send(vey_protocol::session::client_record::Bytes{{0xf1, static_cast<std::uint8_t>(i)}}));
    queued.emplace_back(static_cast<std::uint8_t>(i), at);
  }
  flooder.join();
  const auto flood_end = Clock::now();
  const std::uint64_t judged = counters.unopened.load() - unopened_before;
  // The gap that spans the flood's end is measured too.
  const bool sent_after = spoke.wait_for([&] {
    const auto datagrams = spoke.client_datagrams();
    return !datagrams.empty() && datagrams.back().time > flood_end;
  });
  draining = false;
  session.join();
  ASSERT_TRUE(sent_after);
  // Else the client kept up and the flood tested nothing: the system dropped what it did not read.
  EXPECT_LT(judged, sent.load()) << "the flood did not outrun the client";

  const auto datagrams = spoke.client_datagrams();
  const auto ran_between = [&](Clock::time_point from, Clock::time_point to) {
    return timing->ran_by(to) - timing->ran_by(from);
  };
  std::chrono::nanoseconds longest_ran{0};
  Clock::duration longest_wall{0};
  for (std::size_t i = 1; i < datagrams.size(); ++i) {
    const auto from = datagrams[i - 1].time;
    const auto to = datagrams[i].time;
    if (to <= flood_start || from >= flood_end) continue;
    longest_ran = std::max(longest_ran, ran_between(from, to));
    longest_wall = std::max(longest_wall, to - from);
  }
  EXPECT_LT(longest_ran, kLongestGap) << "the longest gap on the wall clock: "
                                      << std::chrono::duration<double, std::milli>(longest_wall).count() << " ms; "
                                      << sent.load() << " datagrams sent over "
                                      << std::chrono::duration<double>(flood_end - flood_start).count() << " s, "
                                      << judged << " judged";
  for (const auto& [id, at] : queued) {
    const auto arrived = std::find_if(datagrams.begin(), datagrams.end(), [&](const OpenedDatagram& d) {
      return d.read && std::ranges::any_of(d.read->records, [&](const auto& record) {
               return record.second == std::vector<std::uint8_t>{0xf1, id};
             });
    });
    ASSERT_NE(arrived, datagrams.end()) << "record " << int(id);
    EXPECT_LT(ran_between(at, arrived->time), kLongestGap) << "record " << int(id);
  }
  EXPECT_FALSE(finished);
}

TEST(Transport, OnTheSteadyClockALinkOpensAndEndsSilentAfterItsLimit) {
  // The one timing test on the real clock; its bounds leave a loaded machine seconds of room.
  Harness harness(testing::real_config(), steady_timing());
  StandInSpoke spoke({.keep_alive = 0ms});
  auto result = harness.join(spoke.endpoint());
  ASSERT_TRUE(result && result->link) << error_json(result);
  auto drained = drain(*result->link, 30s);
  const auto ended = std::chrono::steady_clock::now();
  ASSERT_TRUE(drained.finished);
  const auto* silent = std::get_if<link_ended::Silent>(&*drained.finished);
  ASSERT_NE(silent, nullptr);
  EXPECT_GE(ended - silent->last_receipt, 3s);
  EXPECT_LT(ended - silent->last_receipt, 20s);
  EXPECT_GE(spoke.client_datagrams().size(), 2u);  // keep-alives went out meanwhile
}

// A session reads a queue that closes without `Finished` as a link dropped by the client itself
// (an unlink or a new join). So every end that the transport decides on its own must come as the
// queue's last event, before it closes.
TEST(Transport, EachEndOfItsOwnIsTheLastEventBeforeTheQueueCloses) {
  struct Case {
    const char* what;
    std::function<void(Harness&, StandInSpoke&, Link&)> end;
    LinkEnded expected;
  };
  const Case cases[] = {
      {"the spoke's goodbye", [](Harness&, StandInSpoke& spoke, Link&) { spoke.send_goodbye(GoodbyeReason::TooSlow); },
       link_ended::Goodbye{GoodbyeReason::TooSlow}},
      {"silence", [](Harness& harness, StandInSpoke&, Link&) { harness.clock()->advance(3s); },
       link_ended::Silent{ManualTiming::kStart}},
      {"an unread backlog",
       [](Harness&, StandInSpoke& spoke, Link& link) {
         std::size_t sent = 1;  // the admission
         while (link.events.len() < kBacklogEvents + 1) {
           for (int i = 0; i < 64; ++i) spoke.send_payload({}, false);
           sent += 64;
           ASSERT_TRUE(spoke.wait_for([&] { return link.events.len() >= std::min(sent, kBacklogEvents + 1); }));
         }
       },
       link_ended::Backlog{}},
  };
  for (const Case& c : cases) {
    Harness harness;
    StandInSpoke spoke({.keep_alive = 0ms});
    auto result = harness.join(spoke.endpoint());
    ASSERT_TRUE(result && result->link) << error_json(result);
    c.end(harness, spoke, *result->link);
    std::vector<LinkEvent> events;
    for (;;) {
      auto event = result->link->events.recv_for(5s);
      if (!event) {
        EXPECT_EQ(event.error(), vey_common::runtime::RecvFailure::Closed) << c.what;
        break;
      }
      events.push_back(std::move(*event));
    }
    ASSERT_FALSE(events.empty()) << c.what;
    const auto* finished = std::get_if<link_event::Finished>(&events.back());
    ASSERT_NE(finished, nullptr) << c.what;
    EXPECT_EQ(finished->ended, c.expected) << c.what;
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
      EXPECT_TRUE(std::holds_alternative<link_event::Payload>(events[i])) << c.what << ": event " << i;
    }
  }
}

TEST(ClientErrors, JsonForms) {
  const Endpoint spoke(asio::ip::address_v4::loopback(), 4000);
  EXPECT_EQ(vey_common::error::compact(vey_common::error::json(JoinError(join_error::Random{std::nullopt}))),
            R"({"Random":{"os_code":null}})");
  EXPECT_EQ(vey_common::error::compact(vey_common::error::json(
                JoinError(join_error::Poisoned{vey_common::isolation::Poisoned{"open link"}}))),
            R"({"Poisoned":{"part":"open link"}})");
  const auto silent = vey_common::error::json(JoinError(join_error::Silent{spoke, 1s}));
  EXPECT_EQ(silent["Silent"]["spoke"], "127.0.0.1:4000");
  const auto bind = vey_common::error::json(
      ClientBindError(bind_error::Socket{Endpoint(asio::ip::address_v4::any(), 0), vey_common::error::IoFailure::os(EADDRINUSE)}));
  EXPECT_EQ(bind["Socket"]["address"], "0.0.0.0:0");
}

}  // namespace
}  // namespace vey_transport::client
