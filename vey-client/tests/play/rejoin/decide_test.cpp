// The loss policy's decisions: one row per loss and sub-case (decision, link loss, the backoff the
// delay came from, the report, the log event), the retry windows at their boundaries, and the
// delays' ranges.
#include "vey-client/src/play/rejoin/decide.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "vey-client/src/play/rejoin/log.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/tests/logging/capture.hpp"

namespace vey_client::play::rejoin::decide_testing {
namespace {

using namespace std::chrono_literals;
using vey_common::error::IoFailure;
using vey_common::error::IoKind;
using vey_common::error::Json;
using vey_common::logging::Level;
using vey_common::logging::testing::CapturedOnThisThread;
using GR = vey_protocol::GoodbyeReason;
namespace je = vey_transport::client::join_error;
namespace le = vey_transport::client::link_ended;
namespace seal = vey_transport::noise::seal_error;

// Far enough from the clock's zero point that the tests can subtract up to an hour and still hold
// a time after it.
const Instant kT0 = Instant{} + 1000h;
const asio::ip::udp::endpoint kSpoke(asio::ip::make_address_v4("127.0.0.1"), 7777);
const IoFailure kRefusedIo{IoKind::ConnectionRefused, 111, "Connection refused"};
const vey_protocol::codec::DecodeError kDecodeError{vey_protocol::codec::DecodeErrorKind::Truncated, 9};

// Names the backoff a decision's delay must come from. None is for decisions that carry no delay,
// and there neither backoff may have been drawn from.
enum class Drawn { None, Join, Relink };

// The names stand in the order of Decision's alternatives, since index() picks from them. A
// reordered or extended variant needs the same change here, or the rows compare against the wrong
// name.
const char* kind_of(const Decision& d) {
  static constexpr const char* kNames[] = {"Rejoin", "Stop", "Notice", "Poisoned", "Panicked"};
  return kNames[d.index()];
}

// The JSON of what a decision carries besides a delay: the report of a rejoin, the reason of a
// stop, the notice, the run's error.
Json carried(const Decision& d) {
  using vey_common::error::json;
  // A rejoin without a report becomes JSON null, which is what the rows write as "null". A row can
  // so tell a silent rejoin from one that reports.
  if (const auto* r = std::get_if<decision::Rejoin>(&d)) return r->report ? json(*r->report) : Json();
  if (const auto* s = std::get_if<decision::Stop>(&d)) return json(s->reason);
  if (const auto* n = std::get_if<decision::Notice>(&d)) return json(n->mismatch);
  if (const auto* p = std::get_if<decision::Poisoned>(&d)) return json(p->poisoned);
  return json(std::get<decision::Panicked>(d).panicked);
}

// The one event logged: its level, message and its other fields, with the JSON texts of errors
// read back as JSON.
struct Logged {
  std::string level;
  std::string message;
  Json fields;
};
// The level sits at the top of the event and the message among its fields. The message is lifted
// out so that the remaining fields can be compared as one object, where an extra or a lacking
// field fails the row.
Logged logged_of(const std::string& line) {
  Json event = Json::parse(line);
  Logged out{event["level"], event["fields"]["message"], Json::object()};
  for (auto& [name, value] : event["fields"].items()) {
    if (name == "message") continue;
    if (value.is_string()) {
      const std::string text = value;
      // Only text that parses and opens like an object, array or quoted string is read back. A
      // plain text such as spoke.test:7777 stays as it is, and so would a text like 12 or null,
      // which is valid JSON but would change its type.
      out.fields[name] = Json::accept(text) && !text.empty() && (text[0] == '{' || text[0] == '[' || text[0] == '"')
                             ? Json::parse(text)
                             : value;
    } else {
      out.fields[name] = value;
    }
  }
  return out;
}

// std::get throws when the decision is not a rejoin, so a caller that wants a readable failure
// asserts the alternative first.
std::chrono::nanoseconds delay_of(const Decision& d) { return std::get<decision::Rejoin>(d).delay; }

// Each row goes through decide with fresh losses and then through log_loss, so the decision and
// the log event are checked against the same loss. Both calls get kT0 as the present.
TEST(LossPolicy, EachLossDecidesLogsAndReportsByItsRow) {
  const vey_protocol::codec::DecodeError& de = kDecodeError;
  // Eighteen bytes, two more than the head keeps, so the row for an undecodable message also shows
  // the cut: 13 and 14 are absent from the expected head.
  const std::uint8_t bytes[] = {0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  // The build's own text differs from build to build, so the rows that contain it are put together
  // at run time.
  const std::string client(vey_protocol::BuildId::this_build().text());
  struct Row {
    session::Lost loss;
    // True for the losses that end a running link: LinkEnded, Undecodable and ChannelFull. A
    // failed join, a refusal, a missing answer or a panic must leave link_lost unset.
    bool sets_link_lost;
    std::string decision;
    Drawn drawn;
    std::string carried;  // JSON; "null" for a rejoin without report
    std::string_view message;
    std::string fields;   // the event's fields besides the message
  };
  const std::string no_ipv4 =
      R"({"kind":"NotFound","message":"the spoke has no IPv4 address","os_code":null})";
  const std::string refused_io = R"({"kind":"ConnectionRefused","message":"Connection refused","os_code":111})";
  // JSON writes the bytes in decimal: 0xde is 222, 0xad 173, 0xbe 190 and 0xef 239.
  const std::string head = "[222,173,190,239,1,2,3,4,5,6,7,8,9,10,11,12]";
  const std::string decode = R"({"kind":"Truncated","offset":9})";
  // A few rows hold more than their loss. The silent link was last heard 1500.7 ms before kT0 and
  // must log 1500, so the part below a millisecond is cut and not rounded up. A join that fails by
  // a Shutdown goodbye or a socket error draws from the relink backoff even though no link was
  // lost. Sealing errors report where they arose, Join or Link, while the log event leaves that
  // out.
  const Row rows[] = {
      {session::lost::Unresolved{"spoke.test:7777", IoFailure{IoKind::NotFound, std::nullopt, "the spoke has no IPv4 address"}},
       false, "Rejoin", Drawn::Join, "null", kUnresolvedLogged,
       fmt::format(R"({{"spoke":"spoke.test:7777","source":{}}})", no_ipv4)},
      {session::lost::JoinFailed{je::Silent{kSpoke, 1s}}, false, "Rejoin", Drawn::Join, "null", kJoinFailedLogged,
       R"({"error":{"Silent":{"spoke":"127.0.0.1:7777","waited":{"nanos":0,"secs":1}}}})"},
      {session::lost::JoinFailed{je::Unreachable{kSpoke, kRefusedIo}}, false, "Rejoin", Drawn::Join, "null", kJoinFailedLogged,
       fmt::format(R"({{"error":{{"Unreachable":{{"io":{},"spoke":"127.0.0.1:7777"}}}}}})", refused_io)},
      {session::lost::JoinFailed{je::BuildMismatch{vey_protocol::BuildId::this_build(), "not-a-build"}}, false, "Notice",
       Drawn::None, fmt::format(R"({{"BuildMismatch":{{"client":"{}","server":"not-a-build"}}}})", client),
       kJoinFailedLogged,
       fmt::format(R"({{"error":{{"BuildMismatch":{{"client":"{}","server":"not-a-build"}}}}}})", client)},
      {session::lost::JoinFailed{je::Goodbye{GR::Shutdown}}, false, "Rejoin", Drawn::Relink, "null", kJoinFailedLogged,
       R"({"error":{"Goodbye":"Shutdown"}})"},
      {session::lost::JoinFailed{je::Socket{kRefusedIo}}, false, "Rejoin", Drawn::Relink, "null", kJoinFailedLogged,
       fmt::format(R"({{"error":{{"Socket":{{"io":{}}}}}}})", refused_io)},
      {session::lost::JoinFailed{je::Random{5}}, false, "Rejoin", Drawn::Join, "null", kJoinFailedLogged,
       R"({"error":{"Random":{"os_code":5}}})"},
      {session::lost::JoinFailed{je::Noise{vey_transport::noise::noise_error::NotAuthentic{}}}, false, "Rejoin", Drawn::Join,
       R"({"Noise":{"error":"ChaCha20-Poly1305 open: the message does not authenticate"}})", kJoinFailedLogged,
       R"({"error":{"Noise":{"error":"ChaCha20-Poly1305 open: the message does not authenticate"}}})"},
      {session::lost::JoinFailed{je::Sealing{seal::Exhausted{}}}, false, "Rejoin", Drawn::Join,
       R"({"Sealing":{"at":"Join","error":"Exhausted"}})", kJoinFailedLogged, R"({"error":{"Sealing":"Exhausted"}})"},
      {session::lost::JoinFailed{je::Poisoned{{"open link"}}}, false, "Poisoned", Drawn::None, R"({"part":"open link"})",
       kJoinFailedLogged, R"({"error":{"Poisoned":{"part":"open link"}}})"},
      // Ours, with no report: the opening record can never be sent.
      {session::lost::JoinFailed{je::OpeningTooLarge{5000}}, false, "Rejoin", Drawn::Join, "null", kJoinFailedLogged,
       R"({"error":{"OpeningTooLarge":{"length":5000}}})"},
      {session::lost::Refused{vey_protocol::Refusal::Full}, false, "Stop", Drawn::None, R"("MatchFull")",
       kRefusedLogged, R"({"refusal":"Full"})"},
      {session::lost::Refused{vey_protocol::Refusal::NameInUse}, false, "Stop", Drawn::None, R"("NameInUse")",
       kRefusedLogged, R"({"refusal":"NameInUse"})"},
      {session::lost::LinkEnded{le::Goodbye{GR::OrderGap}}, true, "Rejoin", Drawn::Relink, "null", kGoodbyeLogged,
       R"({"goodbye":"OrderGap"})"},
      {session::lost::LinkEnded{le::Silent{kT0 - 1500ms - 700us}}, true, "Rejoin", Drawn::Relink, "null", kSilentLogged,
       R"({"silent_ms":1500})"},
      {session::lost::LinkEnded{le::Socket{kRefusedIo}}, true, "Rejoin", Drawn::Relink, "null", kSocketLogged,
       fmt::format(R"({{"io":{}}})", refused_io)},
      {session::lost::LinkEnded{le::Sealing{seal::TooLong{1300}}}, true, "Rejoin", Drawn::Relink,
       R"({"Sealing":{"at":"Link","error":{"TooLong":{"length":1300}}}})", kSealingLogged,
       R"({"error":{"TooLong":{"length":1300}}})"},
      {session::lost::LinkEnded{le::Backlog{}}, true, "Rejoin", Drawn::Relink, R"("LinkBacklog")", kBacklogLogged, "{}"},
      {session::lost::Undecodable{session::head_of(bytes), de}, true, "Rejoin", Drawn::Relink,
       fmt::format(R"({{"Undecodable":{{"error":{},"head":{}}}}})", decode, head), kUndecodableLogged,
       fmt::format(R"({{"error":{},"head":{}}})", decode, head)},
      {session::lost::ChannelFull{}, true, "Rejoin", Drawn::Relink, "null", kChannelFullLogged, "{}"},
      {session::lost::NoAnswer{}, false, "Rejoin", Drawn::Join, R"("JoinCancelled")", kNoAnswerLogged, "{}"},
      {session::lost::Panicked{vey_common::isolation::Panicked{"boom", std::unexpected(vey_common::isolation::NoMatch{})}},
       false, "Panicked", Drawn::None, R"({"capture":{"Err":"NoMatch"},"message":"boom"})", kPanickedLogged,
       R"({"panicked":{"capture":{"Err":"NoMatch"},"message":"boom"}})"},
  };
  for (const Row& row : rows) {
    const std::string name = vey_common::error::json(row.loss).dump();
    RecentLosses losses(7);
    // The copy must be made before decide runs. It holds the same state as the original, so
    // drawing from it later gives the very delay that decide should have drawn.
    RecentLosses expected = losses;
    const Decision d = decide(row.loss, losses, kT0);
    EXPECT_STREQ(kind_of(d), row.decision.c_str()) << name;
    // The loss is stamped with the time handed to decide, not with a clock read inside it.
    EXPECT_EQ(losses.link_lost, row.sets_link_lost ? std::optional(kT0) : std::nullopt) << name;
    EXPECT_EQ(carried(d), Json::parse(row.carried)) << name;
    if (row.drawn != Drawn::None) {
      // A reference, so that the draw below also advances the attempts in expected. Drawing from a
      // copy would leave them behind and fail the comparison of attempts.
      auto& backoff = row.drawn == Drawn::Join ? expected.join_backoff : expected.relink_backoff;
      ASSERT_TRUE(std::holds_alternative<decision::Rejoin>(d)) << name;
      EXPECT_EQ(delay_of(d), backoff.next_delay()) << name;
    }
    // Compared for every row, including those without a delay: a stop, a notice or a panic must
    // not move either backoff, and a rejoin must move just the one it used.
    EXPECT_EQ(losses.join_backoff.attempts(), expected.join_backoff.attempts()) << name;
    EXPECT_EQ(losses.relink_backoff.attempts(), expected.relink_backoff.attempts()) << name;

    // Capturing starts after decide, so the count of one covers log_loss alone. Trace is the
    // lowest level, which lets a stray debug event break the count too.
    const CapturedOnThisThread captured(Level::Trace);
    log_loss(row.loss, kT0);
    ASSERT_EQ(captured.lines().size(), 1u) << name;
    const Logged event = logged_of(captured.lines()[0]);
    EXPECT_EQ(event.level, "WARN") << name;
    EXPECT_EQ(event.message, row.message) << name;
    EXPECT_EQ(event.fields, Json::parse(row.fields)) << name;
  }
}

// Every reason is tried twice, once ending a link and once failing a join. The decision and what
// it carries must be the same both ways; only the backoff may differ.
TEST(LossPolicy, EachGoodbyeOfTheSpokeDecidesByItsReason) {
  struct Row {
    GR reason;
    std::string decision;
    std::string carried;
    Drawn with_link_loss;  // as a link's end
    Drawn in_join;         // as a join's failure, no link loss on record
  };
  // As a link's end, each rejoin draws from the relink backoff. Within a join the reasons split:
  // ErrorExit, OrderGap, CoreLinkLost, Shutdown and Silent still draw from it, while those such as
  // TooSlow or Quit draw from the join backoff. Kicked draws nothing in either case.
  const Row rows[] = {
      {GR::TooSlow, "Rejoin", "null", Drawn::Relink, Drawn::Join},
      {GR::ProtocolViolation, "Rejoin", R"("ProtocolViolation")", Drawn::Relink, Drawn::Join},
      {GR::SessionPanicked, "Rejoin", "null", Drawn::Relink, Drawn::Join},
      {GR::ErrorExit, "Rejoin", "null", Drawn::Relink, Drawn::Relink},
      {GR::Relaunch, "Rejoin", R"({"SpokeSentClientGoodbye":"Relaunch"})", Drawn::Relink, Drawn::Join},
      {GR::Quit, "Rejoin", R"({"SpokeSentClientGoodbye":"Quit"})", Drawn::Relink, Drawn::Join},
      {GR::OrderGap, "Rejoin", "null", Drawn::Relink, Drawn::Relink},
      {GR::Kicked, "Stop", R"("Kicked")", Drawn::None, Drawn::None},
      {GR::CoreLinkLost, "Rejoin", "null", Drawn::Relink, Drawn::Relink},
      {GR::Shutdown, "Rejoin", "null", Drawn::Relink, Drawn::Relink},
      {GR::Silent, "Rejoin", "null", Drawn::Relink, Drawn::Relink},
  };
  for (const Row& row : rows) {
    for (const bool as_link : {true, false}) {
      const std::string name = fmt::format("{} {}", vey_protocol::name(row.reason), as_link ? "link" : "join");
      // New losses for each case, not for each row: a second TooSlow on the same record would
      // count as a repeat and stop instead of rejoining.
      RecentLosses losses(11);
      RecentLosses expected = losses;
      // Both arms are wrapped in session::Lost because the conditional operator needs one common
      // type, and LinkEnded and JoinFailed are different ones.
      const session::Lost loss = as_link ? session::Lost{session::lost::LinkEnded{le::Goodbye{row.reason}}} : session::Lost{session::lost::JoinFailed{je::Goodbye{row.reason}}};
      const Decision d = decide(loss, losses, kT0);
      EXPECT_STREQ(kind_of(d), row.decision.c_str()) << name;
      EXPECT_EQ(carried(d), Json::parse(row.carried)) << name;
      const Drawn drawn = as_link ? row.with_link_loss : row.in_join;
      if (drawn != Drawn::None) {
        ASSERT_TRUE(std::holds_alternative<decision::Rejoin>(d)) << name;
        EXPECT_EQ(delay_of(d), (drawn == Drawn::Join ? expected.join_backoff : expected.relink_backoff).next_delay()) << name;
      }
      EXPECT_EQ(losses.join_backoff.attempts(), expected.join_backoff.attempts()) << name;
      EXPECT_EQ(losses.relink_backoff.attempts(), expected.relink_backoff.attempts()) << name;
      // Only the two goodbyes that may repeat are remembered; only the client's own count as ours.
      const bool remembered = row.reason == GR::TooSlow || row.reason == GR::SessionPanicked;
      EXPECT_EQ(losses.goodbyes.size(), remembered ? 1u : 0u) << name;
      // Worked out from the row: ProtocolViolation, Relaunch and Quit rejoin with a report and
      // count. Kicked carries something too, but that is its stop reason, so the decision has to
      // be looked at as well.
      const bool ours = row.carried != "null" && row.decision == "Rejoin";
      EXPECT_EQ(losses.ours.size(), ours ? 1u : 0u) << name;
    }
  }
}

// Three losses of ours: the third stops when the first is at most 300 s old.
TEST(LossPolicy, AThirdLossOfOursWithinTheWindowStopsWithItsReport) {
  struct Row {
    std::chrono::nanoseconds third_after_first;
    bool stops;
  };
  // The window includes its far end. At 300 s all three losses count; one nanosecond later the
  // first has left and only two remain. The 2 s row is the plain case well inside.
  for (const Row row : {Row{300s, true}, Row{300s + 1ns, false}, Row{2s, true}}) {
    RecentLosses losses(3);
    // The first two losses are of another kind than the third, which shows that losses of ours are
    // counted together and not by kind.
    EXPECT_TRUE(std::holds_alternative<decision::Rejoin>(decide(session::lost::NoAnswer{}, losses, kT0)));
    EXPECT_TRUE(std::holds_alternative<decision::Rejoin>(decide(session::lost::NoAnswer{}, losses, kT0 + 1s)));
    const Decision third =
        decide(session::lost::JoinFailed{je::Sealing{seal::Exhausted{}}}, losses, kT0 + row.third_after_first);
    // The third loss's own report is expected either way, inside the stop reason or on the rejoin.
    // A report kept from the earlier NoAnswer losses would differ from it.
    const LossReport report = loss_report::Sealing{JoinOrLink::Join, seal::Exhausted{}};
    if (row.stops) {
      ASSERT_TRUE(std::holds_alternative<decision::Stop>(third)) << row.third_after_first.count();
      EXPECT_EQ(std::get<decision::Stop>(third).reason, StopReason{stop_reason::OursTooOften{report}});
    } else {
      ASSERT_TRUE(std::holds_alternative<decision::Rejoin>(third)) << row.third_after_first.count();
      EXPECT_EQ(std::get<decision::Rejoin>(third).report, report);
      EXPECT_EQ(losses.ours, (std::vector<Instant>{kT0 + 1s, kT0 + row.third_after_first})) << "the first was pruned";
    }
  }
}

TEST(LossPolicy, AFullChannelAsTheThirdLossOfOursStopsWithNoReport) {
  RecentLosses losses(3);
  (void)decide(session::lost::NoAnswer{}, losses, kT0);
  (void)decide(session::lost::LinkEnded{le::Backlog{}}, losses, kT0);
  // The backlog before this one had a report, yet the stop carries none: the reason speaks of the
  // last loss only. A full channel therefore counts as ours although it has nothing to report.
  const Decision third = decide(session::lost::ChannelFull{}, losses, kT0);
  ASSERT_TRUE(std::holds_alternative<decision::Stop>(third));
  EXPECT_EQ(std::get<decision::Stop>(third).reason, StopReason{stop_reason::OursTooOften{std::nullopt}});
}

// An opening record that can never be sent is a fault of ours with no report of its own: it
// counts, and a third within the window stops.
TEST(LossPolicy, AnOpeningTooLargeCountsAsOursWithoutAReport) {
  RecentLosses losses(3);
  const session::Lost loss = session::lost::JoinFailed{je::OpeningTooLarge{5000}};
  // These fall at 0 s and 100 s, both inside the window of the third loss below.
  for (int i = 0; i < 2; ++i) {
    const Decision d = decide(loss, losses, kT0 + i * 100s);
    ASSERT_TRUE(std::holds_alternative<decision::Rejoin>(d));
    EXPECT_FALSE(std::get<decision::Rejoin>(d).report);
  }
  EXPECT_EQ(losses.ours.size(), 2u);
  // The first loss is now exactly 300 s old, the last moment at which it still counts, so this
  // makes three.
  const Decision third = decide(loss, losses, kT0 + 300s);
  ASSERT_TRUE(std::holds_alternative<decision::Stop>(third));
  EXPECT_EQ(std::get<decision::Stop>(third).reason, StopReason{stop_reason::OursTooOften{std::nullopt}});
}

TEST(LossPolicy, TheSameRepeatableGoodbyeTwiceStopsAndTwoDifferentOnesRejoin) {
  struct Row {
    GR first;
    GR second;
    std::chrono::nanoseconds apart;
    bool stops;
  };
  // Goodbyes are matched by reason. TooSlow repeated after exactly 300 s stops and a nanosecond
  // later it does not, while TooSlow and SessionPanicked a second apart are both remembered
  // without matching each other.
  const Row rows[] = {
      {GR::TooSlow, GR::TooSlow, 300s, true},
      {GR::SessionPanicked, GR::SessionPanicked, 1s, true},
      {GR::TooSlow, GR::TooSlow, 300s + 1ns, false},
      {GR::TooSlow, GR::SessionPanicked, 1s, false},
  };
  for (const Row& row : rows) {
    RecentLosses losses(5);
    // A first goodbye has nothing to match and must rejoin, or the second decision would prove
    // nothing.
    EXPECT_TRUE(std::holds_alternative<decision::Rejoin>(decide(session::lost::LinkEnded{le::Goodbye{row.first}}, losses, kT0)));
    const Decision second = decide(session::lost::LinkEnded{le::Goodbye{row.second}}, losses, kT0 + row.apart);
    if (row.stops) {
      ASSERT_TRUE(std::holds_alternative<decision::Stop>(second));
      EXPECT_EQ(std::get<decision::Stop>(second).reason, StopReason{stop_reason::GoodbyeTwice{row.second}});
    } else {
      EXPECT_TRUE(std::holds_alternative<decision::Rejoin>(second));
    }
    EXPECT_TRUE(losses.ours.empty()) << "a goodbye of the spoke's own is not ours";
  }
}

TEST(LossPolicy, AKickStopsAndCountsNothing) {
  RecentLosses losses(5);
  const Decision d = decide(session::lost::LinkEnded{le::Goodbye{GR::Kicked}}, losses, kT0);
  ASSERT_TRUE(std::holds_alternative<decision::Stop>(d));
  EXPECT_EQ(std::get<decision::Stop>(d).reason, StopReason{stop_reason::Kicked{}});
  EXPECT_TRUE(losses.goodbyes.empty());
  EXPECT_TRUE(losses.ours.empty());
  // Attempts are counts and cannot cancel out, so a sum of zero means that neither backoff was
  // drawn from.
  EXPECT_EQ(losses.join_backoff.attempts() + losses.relink_backoff.attempts(), 0u);
}

TEST(LossPolicy, ANameInUseRejoinsOnlyWithinThirtySecondsOfALinkLoss) {
  struct Row {
    // Empty when no link loss is on record, which must not be taken for a loss of age zero.
    std::optional<std::chrono::nanoseconds> since_link_loss;
    vey_protocol::Refusal refusal;
    bool rejoins;
  };
  using vey_protocol::Refusal;
  // Exactly 30 s after the link loss the name still gets another try; a nanosecond more and the
  // client stops. A full match stops even right after a link loss, so the window belongs to
  // NameInUse alone.
  const Row rows[] = {
      {30s, Refusal::NameInUse, true},       {0s, Refusal::NameInUse, true},
      {30s + 1ns, Refusal::NameInUse, false}, {std::nullopt, Refusal::NameInUse, false},
      {0s, Refusal::Full, false},             {std::nullopt, Refusal::Full, false},
  };
  for (const Row& row : rows) {
    RecentLosses losses(9);
    // Set by hand rather than by deciding a link loss first, which would already have drawn a
    // delay and moved the relink backoff.
    if (row.since_link_loss) losses.link_lost = kT0 - *row.since_link_loss;
    RecentLosses expected = losses;
    const Decision d = decide(session::lost::Refused{row.refusal}, losses, kT0);
    if (row.rejoins) {
      ASSERT_TRUE(std::holds_alternative<decision::Rejoin>(d));
      EXPECT_EQ(delay_of(d), expected.relink_backoff.next_delay());
      EXPECT_FALSE(std::get<decision::Rejoin>(d).report);
    } else {
      ASSERT_TRUE(std::holds_alternative<decision::Stop>(d));
      EXPECT_EQ(std::get<decision::Stop>(d).reason, row.refusal == Refusal::Full ? StopReason{stop_reason::MatchFull{}}
                                                                                 : StopReason{stop_reason::NameInUse{}});
    }
    EXPECT_EQ(losses.link_lost, expected.link_lost) << "a refusal records no link loss";
  }
}

TEST(LossPolicy, NoAnswerDrawsAJoinDelayUnlessALinkLossIsOnRecord) {
  for (const bool link_lost : {false, true}) {
    RecentLosses losses(13);
    // An hour is far beyond the 30 s that matter for a name in use. Choosing the backoff asks only
    // whether a link loss is on record, not how old it is.
    if (link_lost) losses.link_lost = kT0 - 1h;
    RecentLosses expected = losses;
    const Decision d = decide(session::lost::NoAnswer{}, losses, kT0);
    EXPECT_EQ(delay_of(d), (link_lost ? expected.relink_backoff : expected.join_backoff).next_delay());
    EXPECT_EQ(losses.link_lost, expected.link_lost);
  }
}

TEST(LossPolicy, DelaysStayWithinTheirBackoffsCaps) {
  struct Row {
    session::Lost loss;
    // The limit of the first draw, from which the doubling starts; cap is the limit it never
    // passes.
    std::chrono::nanoseconds first_cap;
    std::chrono::nanoseconds cap;
  };
  // One loss for each backoff: an unresolved address draws from the join backoff and a silent link
  // from the relink one. Neither counts as ours nor as a repeatable goodbye, so thousands at the
  // same instant still rejoin.
  const Row rows[] = {{session::lost::Unresolved{"spoke.test:7777", kRefusedIo}, 500ms, 10s},
                      {session::lost::LinkEnded{le::Silent{kT0}}, 250ms, 5s}};
  for (const Row& row : rows) {
    // Each seed gives another first draw, so the first limit is tried on twenty values instead of
    // one.
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
      RecentLosses losses(seed);
      EXPECT_LE(delay_of(decide(row.loss, losses, kT0)), row.first_cap);
    }
    RecentLosses losses(77);
    std::chrono::nanoseconds largest{0};
    // Doubling from 500 ms passes 10 s at the sixth draw (0.5, 1, 2, 4, 8, 16), and from 250 ms it
    // passes 5 s at the sixth as well, so nearly all draws are made at the full cap. About one in
    // a hundred of those lands in the top hundredth, above 9.9 s or 4.95 s.
    for (int i = 0; i < 10'000; ++i) {
      const auto delay = delay_of(decide(row.loss, losses, kT0));
      ASSERT_GE(delay, 0ns);
      ASSERT_LE(delay, row.cap);
      largest = std::max(largest, delay);
    }
    // Uniform up to the cap once the doubling reached it: the draws come close to it.
    EXPECT_GT(largest, row.cap * 99 / 100);
  }
}

TEST(LossPolicy, WindowsPruneOnlyOldEntriesAndKeepTheirOrder) {
  RecentLosses losses(2);
  // Aged 301 s, 300 s and 10 s: only the first is outside the window. The two TooSlow entries also
  // show that pruning goes by age and not by reason.
  losses.goodbyes = {{GR::TooSlow, kT0 - 301s}, {GR::SessionPanicked, kT0 - 300s}, {GR::TooSlow, kT0 - 10s}};
  losses.ours = {kT0 - 300s - 1ns, kT0 + 5s};  // an entry from later than now is of age zero
  (void)decide(session::lost::LinkEnded{le::Silent{kT0}}, losses, kT0);
  // The silent link end decided above adds to neither list, so what is left is the work of pruning
  // alone. It also shows that a loss which is itself not counted still prunes both lists.
  EXPECT_EQ(losses.goodbyes, (std::vector<std::pair<GR, Instant>>{{GR::SessionPanicked, kT0 - 300s},
                                                                    {GR::TooSlow, kT0 - 10s}}));
  EXPECT_EQ(losses.ours, std::vector<Instant>{kT0 + 5s});
}

}  // namespace
}  // namespace vey_client::play::rejoin::decide_testing
