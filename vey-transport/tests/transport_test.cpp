// The client transport against the stand-in spoke on 127.0.0.1: joins, the live link and its end.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>

#include "protocol/src/build_id.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/error/json_text.hpp"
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
using testing::SpokeOptions;
using testing::StandInSpoke;
using vey_protocol::session::GoodbyeReason;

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

TEST(Transport, BindsAnyAddressAndOpensWithThe88ByteDatagram) {
  Harness harness;
  const Endpoint local = harness.transport().local_endpoint();
  EXPECT_EQ(local.address(), asio::ip::address_v4::any());
  EXPECT_NE(local.port(), 0);

  StandInSpoke spoke({.answer_opens = false});
  auto result = harness.join(spoke.endpoint());
  const auto arrived = spoke.arrived();
  ASSERT_FALSE(arrived.empty());
  EXPECT_EQ(arrived[0].bytes, wire::open_datagram(vey_protocol::session::Prelude::this_build()));
  EXPECT_EQ(arrived[0].bytes.size(), 88u);
  ASSERT_NE(error_as<join_error::Silent>(result), nullptr) << error_json(result);
  EXPECT_EQ(error_as<join_error::Silent>(result)->spoke, spoke.endpoint());
}

TEST(Transport, ASilentSpokeGetsOpensEvery250msThenTheJoinIsSilentAt1s) {
  Harness harness(testing::real_config());
  StandInSpoke spoke({.answer_opens = false});
  const auto started = std::chrono::steady_clock::now();
  auto result = harness.join(spoke.endpoint());
  const auto ended = std::chrono::steady_clock::now();
  const auto* silent = error_as<join_error::Silent>(result);
  ASSERT_NE(silent, nullptr) << error_json(result);
  EXPECT_GE(silent->waited, 1s);
  EXPECT_LT(silent->waited, 1600ms);
  EXPECT_LT(ended - started, 1600ms);
  // Opens at 0, 250, 500 and 750 ms. Each resend is due 250 ms after the last one actually left,
  // so a late wake-up delays the rest; the bounds leave room for that on a loaded machine, and the
  // times are the system's receive stamps.
  const auto arrived = spoke.arrived();
  ASSERT_EQ(arrived.size(), 4u);
  for (std::size_t i = 1; i < arrived.size(); ++i) {
    const auto gap = arrived[i].time - arrived[i - 1].time;
    EXPECT_GE(gap, 240ms) << i;
    EXPECT_LE(gap, 400ms) << i;
  }
}

TEST(Transport, AnotherBuildFailsTheJoinWithBuildMismatch) {
  Harness harness;
  StandInSpoke spoke({.build = "0123456789ab"});
  auto result = harness.join(spoke.endpoint());
  const auto* mismatch = error_as<join_error::BuildMismatch>(result);
  ASSERT_NE(mismatch, nullptr) << error_json(result);
  EXPECT_EQ(mismatch->client, vey_protocol::BuildId::this_build());
  EXPECT_EQ(mismatch->server, "0123456789ab");
  EXPECT_GE(spoke.count_of(0), 2u);  // the open went on being resent
  EXPECT_EQ(spoke.count_of(2), 0u);
}

TEST(Transport, ALateAnswerRestartsTheLimitForTheHandshake) {
  auto config = testing::fast_config();
  config.join_limit = 1000ms;
  Harness harness(config);
  // The answer comes 600 ms into the join, well before its limit even on a loaded machine.
  StandInSpoke spoke({.ignore_opens_for = 600ms, .answer_initiations = false});
  const auto started = std::chrono::steady_clock::now();
  auto result = harness.join(spoke.endpoint());
  const auto took = std::chrono::steady_clock::now() - started;
  const auto* silent = error_as<join_error::Silent>(result);
  ASSERT_NE(silent, nullptr) << error_json(result);
  EXPECT_GE(took, 1600ms);  // the answer began a new 1000 ms
  EXPECT_GE(silent->waited, 1000ms);
  EXPECT_LT(silent->waited, 1600ms);
  EXPECT_GE(spoke.count_of(2), 2u);  // the initiation was resent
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
    const auto* admitted = std::get_if<vey_protocol::session::Admitted>(&result->admission);
    ASSERT_NE(admitted, nullptr);
    EXPECT_TRUE(std::holds_alternative<vey_protocol::session::admitted::Joined>(*admitted));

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
  Harness harness;
  StandInSpoke spoke({.admit = Admit::Refused});
  auto result = harness.join(spoke.endpoint());
  ASSERT_TRUE(result) << error_json(result);
  EXPECT_FALSE(result->link);
  EXPECT_EQ(std::get<vey_protocol::session::Refusal>(result->admission), vey_protocol::session::Refusal::Full);
  // No link is left behind for the goodbye: nothing is sent.
  EXPECT_TRUE(harness.transport().goodbye(GoodbyeReason::Quit));
  std::this_thread::sleep_for(50ms);
  for (const auto& d : spoke.client_datagrams()) EXPECT_NE(d.counter, noise::kGoodbyeCounter);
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

TEST(Transport, ALiveLinkEndsWithTheServersGoodbyeOrSilence) {
  {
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
  {
    Harness harness;  // 1.5 s of silence ends the link
    StandInSpoke spoke({.keep_alive = 0ms});
    auto result = harness.join(spoke.endpoint());
    ASSERT_TRUE(result && result->link) << error_json(result);
    auto drained = drain(*result->link);
    ASSERT_TRUE(drained.finished);
    const auto* silent = std::get_if<link_ended::Silent>(&*drained.finished);
    ASSERT_NE(silent, nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - silent->last_receipt, testing::fast_config().silence_limit);
  }
}

TEST(Transport, ALiveLinkWithoutServerDatagramsFor3sIsSilent) {
  Harness harness(testing::real_config());
  StandInSpoke spoke({.keep_alive = 0ms});
  auto result = harness.join(spoke.endpoint());
  ASSERT_TRUE(result && result->link) << error_json(result);
  auto drained = drain(*result->link);
  const auto ended = std::chrono::steady_clock::now();
  ASSERT_TRUE(drained.finished);
  const auto* silent = std::get_if<link_ended::Silent>(&*drained.finished);
  ASSERT_NE(silent, nullptr);
  // Measured from the last receipt the link itself names (the admission): never early, and late
  // only by a wake-up and a hand-over to this thread.
  EXPECT_GE(ended - silent->last_receipt, 3s);
  EXPECT_LT(ended - silent->last_receipt, 4s);
  // Keep-alives went out every 50 ms. Each is due 50 ms after the last one left, so a late wake-up
  // stretches one gap; the typical gap stays at 50 ms and none is near the silence limit.
  const auto sent = spoke.client_datagrams();
  ASSERT_GT(sent.size(), 30u);
  std::vector<std::chrono::steady_clock::duration> gaps;
  for (std::size_t i = 1; i < sent.size(); ++i) gaps.push_back(sent[i].time - sent[i - 1].time);
  std::sort(gaps.begin(), gaps.end());
  EXPECT_GE(gaps[gaps.size() / 2], 49ms);
  EXPECT_LE(gaps[gaps.size() / 2], 75ms);
  EXPECT_LE(gaps.back(), 500ms);
}

TEST(Transport, AnUnreadBacklogEndsTheLink) {
  Harness harness;
  StandInSpoke spoke({.keep_alive = 0ms});
  auto result = harness.join(spoke.endpoint());
  ASSERT_TRUE(result && result->link) << error_json(result);
  // The session reads nothing while the spoke sends until the queue holds 4096 payloads and the
  // end (a few sent datagrams may be lost in the system's buffers on the way).
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (result->link->events.len() < kBacklogEvents + 1 && std::chrono::steady_clock::now() < until) {
    for (int i = 0; i < 64; ++i) spoke.send_payload({}, false);
    std::this_thread::sleep_for(1ms);
  }
  auto drained = drain(*result->link, 500ms);
  ASSERT_TRUE(drained.finished);
  EXPECT_EQ(*drained.finished, LinkEnded(link_ended::Backlog{}));
  EXPECT_EQ(drained.payloads, kBacklogEvents);
}

TEST(Transport, ConnectionRefusedFailsAJoinButIsOnlyCountedWhileLive) {
  Harness harness;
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

  StandInSpoke spoke;
  auto live = harness.join(spoke.endpoint());
  ASSERT_TRUE(live && live->link) << error_json(live);
  spoke.close_socket();
  // Keep-alives to the closed port come back refused; the link goes on until it is silent.
  auto drained = drain(*live->link);
  ASSERT_TRUE(drained.finished);
  EXPECT_TRUE(std::holds_alternative<link_ended::Silent>(*drained.finished));
  EXPECT_GT(harness.transport().counters().refused.load(), 0u);
}

TEST(Transport, RecordsReachTheSpokeAndLeaveOnlyWhenAcknowledged) {
  Harness harness;
  StandInSpoke spoke;
  auto result = harness.join(spoke.endpoint());
  ASSERT_TRUE(result && result->link) << error_json(result);
  for (std::uint8_t i = 0; i < 20; ++i) {
    ASSERT_TRUE(result->link->sender.send(vey_protocol::session::client_record::Bytes{{i}}));
  }
  // Sequences 2..21 follow the opening; each arrives, none is skipped.
  ASSERT_TRUE(spoke.wait_for([&] {
    std::set<std::uint64_t> seen;
    for (const auto& d : spoke.client_datagrams()) {
      if (!d.read) continue;
      EXPECT_LE(d.read->records.size(), 16u);
      for (const auto& [sequence, bytes] : d.read->records) seen.insert(sequence);
    }
    return seen.size() == 21;
  }));
  // Acknowledged by the keep-alives: later datagrams carry no records.
  ASSERT_TRUE(spoke.wait_for([&] {
    const auto all = spoke.client_datagrams();
    return all.size() > 5 && all.back().read && all.back().read->records.empty();
  }));
  EXPECT_EQ(result->link->sender.send(testing::bytes_record(1200)), std::unexpected(NotSent::TooLarge));
}

TEST(Transport, GoodbyeSendsOneDatagramAndDropsTheLinkWithoutFinished) {
  Harness harness;
  EXPECT_TRUE(harness.transport().goodbye(GoodbyeReason::Quit));  // no link: nothing to send

  StandInSpoke spoke;
  auto result = harness.join(spoke.endpoint());
  ASSERT_TRUE(result && result->link) << error_json(result);
  EXPECT_TRUE(harness.transport().goodbye(GoodbyeReason::Quit));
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
  EXPECT_TRUE(harness.transport().goodbye(GoodbyeReason::Quit));  // already gone: nothing more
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
    // Ended by the new join, well before its own 1.5 s limit.
    EXPECT_LT(error_as<join_error::Silent>(dropped)->waited, 1000ms);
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
  auto event = two->link->events.recv_for(1s);
  ASSERT_TRUE(event);
}

TEST(Transport, AnAdmissionThatNeverComesEndsTheJoinAfterResendingTheOpeningRecord) {
  Harness harness;  // 1.5 s limit, 10 ms keep-alive
  StandInSpoke spoke({.admit = Admit::Silent});
  auto result = harness.join(spoke.endpoint(), {4, 2});
  ASSERT_NE(error_as<join_error::Silent>(result), nullptr) << error_json(result);
  const auto sent = spoke.client_datagrams();
  ASSERT_GE(sent.size(), 10u);
  for (const auto& d : sent) {
    ASSERT_TRUE(d.read);
    ASSERT_EQ(d.read->records.size(), 1u);  // never acknowledged, so in every datagram
    EXPECT_EQ(d.read->records[0].first, 1u);
  }
  // The failed join dropped the link: the goodbye has nothing to say.
  EXPECT_TRUE(harness.transport().goodbye(GoodbyeReason::Quit));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(spoke.client_datagrams().size(), sent.size());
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
  auto config = testing::fast_config();
  config.keep_alive = 10s;  // only the arrivals may call for a datagram
  config.silence_limit = 20s;
  Harness harness(config);
  StandInSpoke spoke({.keep_alive = 0ms});
  auto result = harness.join(spoke.endpoint());
  ASSERT_TRUE(result && result->link) << error_json(result);
  // The admission was the first arrival; 14 more leave 15 unreported and nothing is sent.
  const std::size_t before = spoke.client_datagrams().size();
  for (int i = 0; i < 14; ++i) spoke.send_payload({}, false);
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(result->link->events.recv_for(1s));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(spoke.client_datagrams().size(), before);
  spoke.send_payload({}, false);
  auto sixteenth = result->link->events.recv_for(1s);
  ASSERT_TRUE(sixteenth);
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

TEST(Transport, AFloodOfGarbageLeavesTheLinkAliveAndMemoryFlat) {
  // Only the garbage may end the link: on a loaded machine the flood can crowd out the spoke's
  // keep-alives for longer than the short silence limit.
  auto config = testing::fast_config();
  config.silence_limit = 60s;
  Harness harness(config);
  StandInSpoke spoke;
  auto result = harness.join(spoke.endpoint());
  ASSERT_TRUE(result && result->link) << error_json(result);
  std::atomic<bool> flooding{true};
  std::thread reader([&] {
    while (flooding) static_cast<void>(result->link->events.recv_for(10ms));
  });
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  std::vector<std::uint8_t> bytes;
  const long before = resident_kib();
  for (int i = 0; i < 100000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes.assign(1 + state % 1300, static_cast<std::uint8_t>(state >> 8));
    bytes[0] = static_cast<std::uint8_t>(state >> 16) % 6;
    spoke.send_raw(bytes);
  }
  const long after = resident_kib();
  EXPECT_LT(after - before, 16 * 1024) << "KiB";
  // Still linked: a real payload gets through and nothing ended the link.
  std::this_thread::sleep_for(100ms);
  const auto& counters = harness.transport().counters();
  EXPECT_GT(counters.rejected.load() + counters.stray.load() + counters.unopened.load(), 1000u);
  flooding = false;
  reader.join();
  spoke.send_payload({}, false);
  auto event = result->link->events.recv_for(1s);
  ASSERT_TRUE(event) << "the link ended under the flood";
  EXPECT_TRUE(std::holds_alternative<link_event::Payload>(*event));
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
