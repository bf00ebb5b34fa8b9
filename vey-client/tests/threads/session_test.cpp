// The session thread against a link that the test fills: batches in datagram order, the losses it
// hands over (the link's end, a close without an end, an undecodable datagram), a stop, and a main
// thread that stops taking events. Payloads are written by the spoke's payload writer, and by the
// wire's independent Python writer, whose listed values every decoded record must give back.
#include "vey-client/src/play/session/session.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "protocol/tests/record_values.hpp"
#include "vey-common/src/failure_report/dir.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-common/tests/isolation/root_tree.hpp"
#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/logging/subscriber.hpp"
#include "vey-common/src/panic_hook/reports.hpp"
#include "vey-common/src/runlog/header.hpp"
#include "vey-common/tests/command.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-common/tests/logging/capture.hpp"
#include "vey-transport/tests/support/payloads.hpp"
#include "vey-client/tests/support/long_wait.hpp"

namespace vey_client::play::session {
namespace {

using namespace std::chrono_literals;
using vey_transport::client::LinkEnd;
using vey_transport::client::LinkEvent;
using vey_transport::client::PayloadBytes;
using vey_transport::testing::admission_record;
using vey_transport::testing::clock_rate_record;
using vey_transport::testing::GroupBytes;
using vey_transport::testing::server_payload;
namespace link_event = vey_transport::client::link_event;
namespace link_ended = vey_transport::client::link_ended;
namespace proto = vey_protocol;
using Bytes = std::vector<std::uint8_t>;

// Every wait here ends at once unless a test fails; the bound only turns a hang into a failure.
using vey_client::testing::kLongWait;
const Clock::time_point kArrival = Clock::time_point{} + 1000h;

// A supervision tree for sessions, and a link whose transport end the test holds.
struct SessionFixture {
  std::optional<vey_common::isolation::testing::RootTree> tree{std::in_place, "inner-app"};
  std::optional<LinkEnd> end;
  std::optional<vey_transport::client::Link> link;

  SessionFixture() {
    auto [l, e] = vey_transport::client::make_link(nullptr);
    link.emplace(std::move(l));
    end.emplace(std::move(e));
  }
  ~SessionFixture() {
    link.reset();
    end.reset();
    tree.reset();
  }

  const vey_common::isolation::tree::SpawnTreeNode& node() const { return tree->root(); }

  // A payload as the transport hands it on: with the head it read, and where its groups begin.
  void payload(Bytes bytes, std::uint64_t counter = 0, std::optional<Clock::duration> round_trip = std::nullopt) {
    const auto split = proto::session::groups(bytes);
    ASSERT_TRUE(split) << "the transport drops a payload whose head does not decode";
    payload_after(std::move(bytes), split->first, split->second.offset(), counter, round_trip);
  }
  void payload_after(Bytes bytes, proto::session::PayloadHead head, std::size_t groups_at, std::uint64_t counter = 0,
                     std::optional<Clock::duration> round_trip = std::nullopt) {
    ASSERT_TRUE(end->events.try_send(link_event::Payload{PayloadBytes(std::move(bytes)), counter,
                                                         kArrival + counter * 1ms, round_trip, head, groups_at}));
  }
  void finished(vey_transport::client::LinkEnded ended) {
    ASSERT_TRUE(end->events.try_send(link_event::Finished{std::move(ended)}));
  }

  Session start() { return Session::start(node(), std::move(link->events)).value(); }
};

// Waits for the session's end, taking every event before it.
struct Ended {
  std::vector<SessionEvent> events;
  std::optional<SessionEnd> end;
};
Ended run_out(Session& session) {
  Ended out;
  const auto deadline = Clock::now() + kLongWait;
  while (Clock::now() < deadline) {
    auto event = session.events.recv_for(100ms);
    if (event) {
      out.events.push_back(std::move(*event));
      continue;
    }
    if (event.error() != vey_common::runtime::RecvFailure::Closed) continue;
    // The channel closes as the thread's body returns; its end is published right after.
    while (Clock::now() < deadline) {
      if (auto end = session.handle.try_take()) {
        EXPECT_TRUE(end->has_value());
        if (*end) out.end = **end;
        return out;
      }
      std::this_thread::sleep_for(1ms);
    }
  }
  ADD_FAILURE() << "the session did not end";
  return out;
}

const RecordBatch& batch_of(const SessionEvent& event) { return std::get<session_event::Batch>(event).batch; }
const session::Lost& loss_of(const SessionEvent& event) { return std::get<session_event::Lost>(event).lost; }

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kClockRate = clock_rate_record();
const Bytes kJoined = admission_record(std::nullopt, 9);
const Bytes kUnknownTag = {27};  // a tag that names no record

TEST(Session, EachDatagramIsOneBatchOfItsRecordsWithTheirGroupsTicks) {
  struct Case {
    const char* what;
    std::vector<GroupBytes> groups;
    std::vector<std::pair<proto::Tick, std::size_t>> expected;  // (tick, record tag) in order
  };
  const Case cases[] = {
      {"no groups", {}, {}},
      {"an empty group", {{40, {}}}, {}},
      {"one group", {{40, cat({kClockRate, kJoined})}}, {{40, 2}, {40, 23}}},
      {"three groups, ticks not in order",
       {{41, kJoined}, {40, cat({kClockRate, kClockRate})}, {1ull << 40, kClockRate}},
       {{41, 23}, {40, 2}, {40, 2}, {1ull << 40, 2}}},
  };
  SessionFixture f;
  std::uint64_t counter = 0;
  for (const Case& c : cases) f.payload(server_payload(proto::session::NewestAck{3, 4}, true, c.groups), ++counter, 7ms);
  f.payload(server_payload(std::nullopt, false, {}), ++counter);  // no round trip measured
  f.finished(link_ended::Goodbye{proto::GoodbyeReason::Kicked});
  Session session = f.start();
  const Ended ended = run_out(session);
  ASSERT_EQ(ended.events.size(), std::size(cases) + 2);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const RecordBatch& batch = batch_of(ended.events[i]);
    std::vector<std::pair<proto::Tick, std::size_t>> got;
    for (const auto& [tick, record] : batch.records) got.emplace_back(tick, record.index());
    EXPECT_EQ(got, cases[i].expected) << cases[i].what;
    EXPECT_EQ(batch.counter, i + 1);
    EXPECT_EQ(batch.arrival, kArrival + (i + 1) * 1ms);
    EXPECT_EQ(batch.round_trip, std::optional<Clock::duration>(7ms));
    EXPECT_GE(batch.decode_time, Clock::duration::zero());
  }
  EXPECT_EQ(std::get<proto::ClockRate>(batch_of(ended.events[2]).records[0].second), proto::ClockRate{30});
  EXPECT_EQ(batch_of(ended.events[std::size(cases)]).round_trip, std::nullopt);
  const auto* ended_link = std::get_if<session::lost::LinkEnded>(&loss_of(ended.events.back()));
  ASSERT_NE(ended_link, nullptr);
  EXPECT_EQ(ended_link->ended, vey_transport::client::LinkEnded(link_ended::Goodbye{proto::GoodbyeReason::Kicked}));
  EXPECT_EQ(ended.end, SessionEnd::Finished);
}

TEST(Session, ADatagramThatDoesNotDecodeIsOneLossWithItsHead) {
  struct Case {
    const char* what;
    Bytes payload;
    proto::codec::DecodeErrorKind kind;
    std::optional<std::uint64_t> offset;  // in bits from the payload's first byte, where it is
  };
  // The head: the acknowledgement's presence bit, then its counter and delay as varints.
  const Bytes head = server_payload(std::nullopt, false);
  const Bytes third_bad = server_payload(std::nullopt, false, {{1, kClockRate}, {2, kJoined}, {3, cat({kClockRate, kUnknownTag})}});
  Bytes long_head(20, 0xff);  // an acknowledgement whose counter varint never ends within 20 bytes
  const Case cases[] = {
      {"empty", {}, proto::codec::DecodeErrorKind::Truncated, 0},
      {"an acknowledgement cut short", {0x01}, proto::codec::DecodeErrorKind::Truncated, std::nullopt},
      {"a head longer than 16 bytes", long_head, proto::codec::DecodeErrorKind::OutOfRange, std::nullopt},
      {"a group cut short", cat({head, {5, 9, 1}}), proto::codec::DecodeErrorKind::Truncated, 24},
      {"a bad record in the third group", third_bad, proto::codec::DecodeErrorKind::UnknownTag, std::nullopt},
  };
  for (const Case& c : cases) {
    session::Head expected{};
    std::copy_n(c.payload.begin(), std::min<std::size_t>(16, c.payload.size()), expected.begin());
    if (!proto::session::groups(c.payload)) {
      // The transport drops a payload whose head does not decode, so the session never meets one;
      // the decoder still refuses it whole.
      Records records;
      const auto read = decode_payload(c.payload, records);
      ASSERT_FALSE(read) << c.what;
      EXPECT_EQ(read.error().head, expected) << c.what;
      EXPECT_EQ(read.error().error.kind, c.kind) << c.what << ": " << proto::codec::name(read.error().error.kind);
      if (c.offset) {
        EXPECT_EQ(read.error().error.offset, *c.offset) << c.what;
      }
      EXPECT_TRUE(records.empty()) << c.what;
      continue;
    }
    SessionFixture f;
    f.payload(c.payload);
    f.payload(server_payload(std::nullopt, false, {{1, kClockRate}}));  // never read: the session ended
    Session session = f.start();
    const Ended ended = run_out(session);
    ASSERT_EQ(ended.events.size(), 1u) << c.what;
    const auto* lost = std::get_if<session::lost::Undecodable>(&loss_of(ended.events[0]));
    ASSERT_NE(lost, nullptr) << c.what;
    EXPECT_EQ(lost->head, expected) << c.what;
    EXPECT_EQ(lost->error.kind, c.kind) << c.what << ": " << proto::codec::name(lost->error.kind);
    if (c.offset) {
      EXPECT_EQ(lost->error.offset, *c.offset) << c.what;
    }
    EXPECT_EQ(ended.end, SessionEnd::Finished) << c.what;
  }
  // The third group's own error: the unknown tag right after its clock-rate record.
  Records records;
  const auto read = decode_payload(third_bad, records);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().error.kind, proto::codec::DecodeErrorKind::UnknownTag);
  EXPECT_EQ(read.error().error.offset, kClockRate.size() * 8);
  EXPECT_TRUE(records.empty());
}

TEST(Session, TheGroupsAreReadFromWhereTheTransportsHeadEnded) {
  // Bytes in front of the groups that no head reading takes: the session starts where the transport
  // said the groups begin, so it never reads them.
  const Bytes groups = server_payload(std::nullopt, false, {{4, kClockRate}});
  const auto split = proto::session::groups(groups);
  ASSERT_TRUE(split);
  const std::size_t head_length = split->second.offset();
  Bytes payload(20, 0xff);  // no head: an acknowledgement counter that never ends
  payload.insert(payload.end(), groups.begin() + static_cast<std::ptrdiff_t>(head_length), groups.end());
  SessionFixture f;
  f.payload_after(payload, split->first, 20, 1);
  f.finished(link_ended::Goodbye{proto::GoodbyeReason::Quit});
  Session session = f.start();
  const Ended ended = run_out(session);
  ASSERT_EQ(ended.events.size(), 2u);
  const auto* batch = std::get_if<session_event::Batch>(&ended.events[0]);
  ASSERT_NE(batch, nullptr) << "the bytes in front of the groups are not read";
  ASSERT_EQ(batch->batch.records.size(), 1u);
  EXPECT_EQ(batch->batch.records[0].first, 4u);
  Records records;
  EXPECT_FALSE(decode_payload(payload, records)) << "read from its first byte, the same plaintext does not decode";
}

TEST(Session, TheLinksEventsClosingWithoutAnEndIsALossUnlessTheSessionWasStopped) {
  for (const bool stopped : {false, true}) {
    SessionFixture f;
    f.payload(server_payload(std::nullopt, false, {{1, kClockRate}}));
    Session session = f.start();
    auto first = session.events.recv_for(kLongWait);
    ASSERT_TRUE(first);
    EXPECT_EQ(batch_of(*first).records.size(), 1u);
    if (stopped) vey_common::isolation::record::stop(session.handle.node(), 1s);
    f.end.reset();  // what an unlink or a new join does to the old link
    const Ended ended = run_out(session);
    EXPECT_EQ(ended.end, SessionEnd::Finished);
    if (stopped) {
      EXPECT_TRUE(ended.events.empty());
      continue;
    }
    ASSERT_EQ(ended.events.size(), 1u);
    const auto* lost = std::get_if<session::lost::LinkEnded>(&loss_of(ended.events[0]));
    ASSERT_NE(lost, nullptr);
    const vey_common::error::IoFailure aborted{vey_common::error::IoKind::ConnectionAborted, std::nullopt,
                                               "the link's events closed without an end"};
    EXPECT_EQ(lost->ended, vey_transport::client::LinkEnded(link_ended::Socket{aborted}));
  }
}

TEST(Session, AStopEndsItWithoutALossAndWithEveryBatchSentBeforeIt) {
  SessionFixture f;
  Session session = f.start();
  for (std::uint64_t i = 1; i <= 3; ++i) f.payload(server_payload(std::nullopt, false, {{i, kClockRate}}), i);
  for (std::uint64_t i = 1; i <= 3; ++i) {
    auto event = session.events.recv_for(kLongWait);
    ASSERT_TRUE(event);
    EXPECT_EQ(batch_of(*event).counter, i);
  }
  // No event comes any more: the thread sees the stop after its current slice.
  vey_common::isolation::record::stop(session.handle.node(), 1s);
  const Ended ended = run_out(session);
  EXPECT_TRUE(ended.events.empty());
  EXPECT_EQ(ended.end, SessionEnd::Finished);
  // The thread's end drops the link's events, which tells the transport.
  EXPECT_TRUE(f.end->events.is_closed());
}

TEST(Session, AMainThreadThatDroppedItsReceiverEndsTheSession) {
  SessionFixture f;
  Session session = f.start();
  auto handle = std::move(session.handle);
  { auto gone = std::move(session.events); }
  f.payload(server_payload(std::nullopt, false, {{1, kClockRate}}));
  const auto deadline = Clock::now() + kLongWait;
  std::optional<Session::EndHandle::End> end;
  while (!end && Clock::now() < deadline) {
    end = handle.try_take();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(end && *end);
  EXPECT_EQ(**end, SessionEnd::Finished);
}

// The failure-report folder of this process, set up once (the panic hook lives as long as it).
std::filesystem::path reports_folder() {
  static const std::filesystem::path data = [] {
    auto folder = std::filesystem::temp_directory_path() / "vey-session-tests" / std::to_string(::getpid());
    std::filesystem::remove_all(folder);
    auto dir = vey_common::failure_report::FailureReportDir::open(folder).value();
    EXPECT_TRUE(vey_common::panic_hook::install(dir.dir,
                                                vey_common::runlog::RunHeader::this_run(vey_common::runlog::role::Client{}),
                                                std::make_shared<vey_common::recorder::Recorder>(1 << 16)));
    return folder;
  }();
  return data / "reports";
}

std::vector<nlohmann::json> session_reports() {
  std::vector<nlohmann::json> found;
  if (!std::filesystem::exists(reports_folder())) return found;
  for (const auto& entry : std::filesystem::directory_iterator(reports_folder())) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    auto report = nlohmann::json::parse(text.str());
    if (report["cause"].contains("Survived") &&
        report["cause"]["Survived"]["boundary"] == "vey_client::play::session::SessionError") {
      found.push_back(report["cause"]["Survived"]["error"]);
    }
  }
  return found;
}

TEST(Session, AFullChannelDropsThe4097thEventLogsAndReportsOnceAndEndsBacklogged) {
  reports_folder();
  // The thread's body on this thread, so that the scoped log subscriber sees its event.
  const vey_common::logging::testing::CapturedOnThisThread captured(vey_common::logging::Level::Error);
  for (int run = 0; run < 2; ++run) {
    SessionFixture f;
    for (std::uint64_t i = 0; i < kSessionEventCapacity + 1; ++i) f.payload(server_payload(std::nullopt, false), i);
    auto [sender, receiver] = vey_common::runtime::channel<SessionEvent>(kSessionEventCapacity);
    EXPECT_EQ(decode_link(f.node(), f.link->events, sender), SessionEnd::Backlogged);
    // The 4096 that fit wait in order; the last datagram stays unread on the link.
    EXPECT_EQ(receiver.len(), kSessionEventCapacity);
    for (std::uint64_t i = 0; i < kSessionEventCapacity; ++i) ASSERT_EQ(batch_of(*receiver.try_recv()).counter, i);
    EXPECT_EQ(f.link->events.len(), 0u);
  }
  ASSERT_EQ(captured.lines().size(), 2u);  // once per session
  EXPECT_EQ(vey_common::logging::testing::without_timestamp(captured.lines()[0]),
            "{\"timestamp\":\"T\",\"level\":\"ERROR\",\"fields\":{\"message\":\"the session's events filled their "
            "backlog, so the session ends\",\"error\":\"\\\"Backlog\\\"\"},\"target\":\"vey_client::play::session\"}\n");
  ASSERT_TRUE(vey_common::panic_hook::drain_reports(Clock::now() + kLongWait));
  EXPECT_EQ(session_reports(), std::vector<nlohmann::json>{nlohmann::json("Backlog")});  // once per run
}

TEST(Session, AnUntakenSessionEndsBackloggedAfterTheEventsThatWait) {
  SessionFixture f;
  Session session = f.start();
  for (std::uint64_t i = 0; i <= kSessionEventCapacity; ++i) {
    f.payload(server_payload(std::nullopt, false), i);
  }
  // The end is published only after the thread stopped sending: every event waits before it.
  const auto deadline = Clock::now() + kLongWait;
  std::optional<Session::EndHandle::End> end;
  while (!end && Clock::now() < deadline) {
    end = session.handle.try_take();
    if (!end) std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(end && *end);
  EXPECT_EQ(**end, SessionEnd::Backlogged);
  EXPECT_EQ(session.events.len(), kSessionEventCapacity);
  std::uint64_t taken = 0;
  while (auto event = session.events.try_recv()) EXPECT_EQ(batch_of(*event).counter, taken++);
  EXPECT_EQ(taken, kSessionEventCapacity);
  EXPECT_EQ(session.events.try_recv().error(), vey_common::runtime::RecvFailure::Closed);
}

// The Python writer's payloads, decoded on the session thread, give back every value it lists.
TEST(Session, PayloadsOfTheIndependentWriterDecodeToTheValuesItListed) {
  const std::string writer = vey_common::testing::test_path("VEY_SOURCE_DIR") + "/protocol/tests/python/wire_encoder.py";
  std::vector<nlohmann::json> listings;
  SessionFixture f;
  for (int seed = 30; seed < 40; ++seed) {
    const std::string command = "/usr/bin/python3 " + writer + " --payload --values --seed " + std::to_string(seed) +
                                " --count " + std::to_string(seed % 5 * 3);
    const auto written = vey_common::testing::run_command(command);
    ASSERT_EQ(written.status, 0) << command;
    listings.push_back(nlohmann::json::parse(written.out));
    const std::string hex = listings.back()["hex"];
    Bytes bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
    }
    f.payload(std::move(bytes), static_cast<std::uint64_t>(seed));
  }
  f.finished(link_ended::Backlog{});
  Session session = f.start();
  const Ended ended = run_out(session);
  ASSERT_EQ(ended.events.size(), listings.size() + 1);
  std::size_t records = 0;
  for (std::size_t i = 0; i < listings.size(); ++i) {
    const RecordBatch& batch = batch_of(ended.events[i]);
    nlohmann::json got = nlohmann::json::array();
    for (const auto& [tick, record] : batch.records) {
      got.push_back({{"tick", tick}, {"values", proto::testing::RecordValues(tick).listed(record)}});
    }
    nlohmann::json expected = nlohmann::json::array();
    for (const auto& group : listings[i]["groups"]) {
      for (const auto& values : group["records"]) expected.push_back({{"tick", group["tick"]}, {"values", values}});
    }
    EXPECT_EQ(got, expected) << "seed " << 30 + i;
    records += batch.records.size();
  }
  EXPECT_GT(records, 100u);
  EXPECT_NE(std::get_if<session::lost::LinkEnded>(&loss_of(ended.events.back())), nullptr);
}

}  // namespace
}  // namespace vey_client::play::session
