// The loss policy carried out by the play root over the real transport and a stand-in spoke: the
// goodbye said before a session's loss is decided reaches the spoke, the transport's receive task
// goes on and the rejoin is admitted; and each decision's effect on the root's state, the menu's
// note, the connecting screen's retries and the run.
#include "vey-client/src/play/rejoin_policy.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vey-client/src/play/rejoin/log.hpp"
#include "vey-client/tests/support/play_rig.hpp"
#include "vey-client/tests/support/long_wait.hpp"
#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/tests/logging/capture.hpp"
#include "vey-transport/tests/support/spoke.hpp"

namespace vey_client::play::rejoin_testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vey_client::testing::kLongWait;
using vey_common::logging::Level;
using vey_common::logging::testing::CapturedOnThisThread;
using vey_protocol::GoodbyeReason;
using vey_transport::testing::StandInSpoke;
namespace je = vey_transport::client::join_error;
namespace le = vey_transport::client::link_ended;

// The rig, with no assets: the joins here are started as the policy starts them.
struct Rig : vey_client::testing::PlayRig {
  Rig() : PlayRig(3) {}

  // A join that the player asked, started at once.
  void joining(session::Login login) {
    // Join takes its own login here, before the last line moves the parameter into the state;
    // swapping the two would start the join with a moved-from login.
    auto task = session::JoinTask::start(node(), parts.runtime, parts.transport, session::Join{login, 0ns});
    // A failed start returns from this helper only, so the caller goes on and fails at its own
    // wait for `Linked`.
    ASSERT_TRUE(task);
    play.become(state::Joining{std::move(*task), std::nullopt, std::move(login)});
  }
};

// Counts exact matches: the datagram must carry the goodbye counter and the plaintext of this very
// reason. A goodbye with another reason counts as none, and one sent twice gives 2, which the
// callers' comparison with 1 rejects.
std::size_t goodbyes_with(const StandInSpoke& spoke, GoodbyeReason reason) {
  std::size_t n = 0;
  for (const auto& datagram : spoke.client_datagrams()) {
    if (datagram.counter == vey_transport::noise::kGoodbyeCounter &&
        datagram.plaintext == std::vector<std::uint8_t>{vey_protocol::goodbye_plaintext(reason)}) {
      ++n;
    }
  }
  return n;
}

// Keeps this thread's log lines; when the line of `message` is written (the loss policy's first
// act), it notes whether the spoke has the goodbye already, waiting for the spoke's thread to read
// it. A goodbye sent only after the decision would never be there in time.
class GoodbyeBeforeDecision final : public vey_common::logging::LineWriter {
 public:
  // Holds the spoke by reference and the message as a view, so both must outlive the writer. The
  // helper below declares the spoke first, and its messages are the policy's own constants.
  GoodbyeBeforeDecision(const StandInSpoke& spoke, GoodbyeReason reason, std::string_view message)
      : spoke_(spoke), reason_(reason), message_(message) {}
  // Runs inside the logging call, on the thread that steps the root. While it waits for the spoke,
  // the policy can't get past its log line, and so the order of goodbye and decision can be
  // observed.
  void write(std::string_view line) override {
    lines.emplace_back(line);
    // Searches the raw JSON line, not a parsed field, so `message` has to be text that JSON writes
    // without escapes.
    if (line.find(message_) != std::string_view::npos) {
      goodbye_first = spoke_.wait_for([&] { return goodbyes_with(spoke_, reason_) == 1; });
    }
  }
  std::vector<std::string> lines;
  // Empty means that the awaited line was never written; false means that it was, but the spoke
  // didn't hold exactly one such goodbye within the wait.
  std::optional<bool> goodbye_first;

 private:
  const StandInSpoke& spoke_;
  GoodbyeReason reason_;
  std::string_view message_;
};

// Gives the fields of the first line with this message, or a JSON null that callers test with
// `is_null`. A line without `fields` or `message` is passed over: indexing a missing key of a
// mutable object yields null instead of throwing.
nlohmann::json fields_with(const std::vector<std::string>& lines, std::string_view message) {
  for (const std::string& line : lines) {
    auto event = nlohmann::json::parse(line);
    if (event["fields"]["message"] == message) return event["fields"];
  }
  return nullptr;
}

// A running session with the spoke is lost in the way `lose` brings about; the client says
// `goodbye` before it decides, and rejoins.
void session_lost_says_goodbye_and_rejoins(GoodbyeReason goodbye, std::string_view logged,
                                           const std::function<void(Rig&, StandInSpoke&)>& lose) {
  Rig r;
  StandInSpoke spoke;
  const session::Login login{fmt::format("127.0.0.1:{}", spoke.endpoint().port()), "Ada"};
  r.joining(login);
  // The link is up before the subscriber below is installed, so the lines of the first join are
  // not among those kept.
  ASSERT_TRUE(r.step_until([&] { return r.is<state::Linked>(); }));

  // Shared, because the layer needs the writer for logging and the test reads its lines and its
  // finding afterwards.
  auto writer = std::make_shared<GoodbyeBeforeDecision>(spoke, goodbye, logged);
  auto subscriber = vey_common::logging::Subscriber::Builder()
                        .with(std::make_unique<vey_common::logging::JsonLinesLayer>(writer),
                              vey_common::logging::level_filter(Level::Info))
                        .build();
  {
    // Captures only what this thread logs during `lose`. The callback must therefore step the root
    // itself until the loss is decided; a decision made after this block would leave
    // `goodbye_first` empty.
    const vey_common::logging::ScopedDefault scoped(*subscriber);
    lose(r, spoke);
  }
  // No step runs between the callback's return and this check, so the state is the one that the
  // decision itself produced.
  ASSERT_TRUE(r.is<state::Joining>()) << "a first loss of ours rejoins";
  ASSERT_TRUE(writer->goodbye_first.has_value()) << "the loss was logged";
  EXPECT_TRUE(*writer->goodbye_first) << "the goodbye reached the spoke before the decision";
  EXPECT_EQ(goodbyes_with(spoke, goodbye), 1u);
  const auto rejoins = fields_with(writer->lines, rejoin::kRejoins);
  ASSERT_FALSE(rejoins.is_null());
  EXPECT_LE(rejoins["after_ms"].get<std::uint64_t>(), 250u) << "a link loss: the relink backoff's first delay";

  // The goodbye closed the link only: the receive task runs on, and the rejoin is admitted.
  EXPECT_TRUE(r.step_until([&] { return r.is<state::Linked>(); }));
  // The login has gone from the lost session through the rejoin's `Joining` state into the new
  // session, and must come out unchanged.
  EXPECT_EQ(std::get<state::Linked>(r.state()).login, login);
}

TEST(Rejoin, AnUndecodableDatagramSaysGoodbyeProtocolViolationBeforeDecidingAndRejoins) {
  session_lost_says_goodbye_and_rejoins(GoodbyeReason::ProtocolViolation, rejoin::kUndecodableLogged,
                                        [](Rig& r, StandInSpoke& spoke) {
                                          // A record of tag 31, which names no record.
                                          spoke.send_payload({{5, {0xff}}}, false);
                                          // Stops at the first state other than `Linked`, whatever
                                          // it is; the helper then checks that it is `Joining`.
                                          EXPECT_TRUE(r.step_until([&] { return !r.is<state::Linked>(); }));
                                        });
}

TEST(Rejoin, AFilledChannelSaysGoodbyeRelaunchBeforeDecidingAndRejoins) {
  session_lost_says_goodbye_and_rejoins(GoodbyeReason::Relaunch, rejoin::kChannelFullLogged,
                                        [](Rig& r, StandInSpoke& spoke) {
                                          // No welcome comes: the kept batches fill up.
                                          const auto deadline = Clock::now() + kLongWait;
                                          // Leaves the loop as soon as the loss is decided. If the
                                          // channel never fills, the deadline ends the loop and
                                          // the helper's check for `Joining` fails instead of the
                                          // test hanging.
                                          while (r.is<state::Linked>() && Clock::now() < deadline) {
                                            // A payload without groups still makes a batch of its
                                            // own, so empty ones are enough to fill the channel.
                                            for (int i = 0; i < 64; ++i) spoke.send_payload({}, false);
                                            // Gives the other threads time to take the datagrams
                                            // in before the root's next step.
                                            std::this_thread::sleep_for(1ms);
                                            ASSERT_TRUE(r.play.step(r.context(Clock::now())));
                                          }
                                        });
}

TEST(Rejoin, APoisonedLinkLockMetWhileSayingGoodbyeIsTheRunsFailureAndNothingIsDecided) {
  Rig r;
  StandInSpoke spoke;
  r.joining({fmt::format("127.0.0.1:{}", spoke.endpoint().port()), "Ada"});
  ASSERT_TRUE(r.step_until([&] { return r.is<state::Linked>(); }));
  // Poisoned only once the session is linked, so that the join succeeds and the goodbye is what
  // meets the lock.
  vey_transport::testing::TransportInside::poison_link(r.parts.transport);
  // Capturing starts after the join, whose own lines would otherwise break the check below that
  // nothing was logged.
  const CapturedOnThisThread captured(Level::Info);
  spoke.send_payload({{5, {0xff}}}, false);
  std::optional<InnerAppFailure> failure;
  const auto deadline = Clock::now() + kLongWait;
  // Steps by hand to keep the error that `step` returns, which is what this test examines.
  while (!failure && Clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
    auto stepped = r.play.step(r.context(Clock::now()));
    if (!stepped) failure = std::move(stepped.error());
  }
  ASSERT_TRUE(failure);
  ASSERT_TRUE(std::holds_alternative<inner_app::failure::Poisoned>(*failure));
  EXPECT_EQ(std::get<inner_app::failure::Poisoned>(*failure).poisoned.part, "open link");
  EXPECT_TRUE(captured.lines().empty()) << "the loss is neither logged nor decided";
  EXPECT_EQ(goodbyes_with(spoke, GoodbyeReason::ProtocolViolation), 0u);
}

// What `decided` makes of one loss: the root's next state, the menu's note and the retries.
TEST(Rejoin, EachDecisionIsCarriedOutOnTheRootAndItsParts) {
  const session::Login login{"127.0.0.1:9", "Ada"};
  const asio::ip::udp::endpoint spoke(asio::ip::make_address_v4("127.0.0.1"), 9);
  const vey_common::error::IoFailure io{vey_common::error::IoKind::ConnectionRefused, 111, "refused"};
  struct Row {
    session::Lost loss;
    // Compared with the index of the returned state variant. Rows that expect a failure hold 0
    // here, which is not read, since the loop leaves them before that check.
    std::size_t state;  // Joining 1, Stopped 4; none: the run's failure
    // Checked for every row, those that fail the run included.
    std::uint32_t retries;
    // Empty means that the note set before the decision must still be there.
    std::optional<std::string> note;  // the note's JSON
    // Index in the failure variant: 3 for the poisoned link, 1 for the panic.
    std::optional<std::size_t> failure;
  };
  // Built at run time because the client's identifier is that of the running build. Doubled braces
  // come out as single ones, so a build "X" gives
  // {"OtherBuild":{"client":"X","server":"0123456789ab"}}.
  const std::string other_build = fmt::format(R"({{"OtherBuild":{{"client":"{}","server":"0123456789ab"}}}})",
                                              vey_protocol::BuildId::this_build().text());
  // The first three rows, where the spoke wasn't resolved, didn't answer or couldn't be reached,
  // raise the retries to 1. The next three rejoin as well but leave them at 0: a socket error, a
  // failure of randomness and a link that fell silent.
  const Row rows[] = {
      {session::lost::Unresolved{"spoke.test:9", io}, 1, 1, std::nullopt, std::nullopt},
      {session::lost::JoinFailed{je::Silent{spoke, 1s}}, 1, 1, std::nullopt, std::nullopt},
      {session::lost::JoinFailed{je::Unreachable{spoke, io}}, 1, 1, std::nullopt, std::nullopt},
      {session::lost::JoinFailed{je::Socket{io}}, 1, 0, std::nullopt, std::nullopt},
      {session::lost::JoinFailed{je::Random{std::nullopt}}, 1, 0, std::nullopt, std::nullopt},
      {session::lost::LinkEnded{le::Silent{Clock::now()}}, 1, 0, std::nullopt, std::nullopt},
      {session::lost::JoinFailed{je::BuildMismatch{vey_protocol::BuildId::this_build(), "0123456789ab"}}, 4, 0,
       other_build, std::nullopt},
      {session::lost::LinkEnded{le::Goodbye{GoodbyeReason::Kicked}}, 4, 0, R"("Removed")", std::nullopt},
      {session::lost::Refused{vey_protocol::Refusal::Full}, 4, 0, R"("MatchFull")", std::nullopt},
      {session::lost::JoinFailed{je::Poisoned{{"open link"}}}, 0, 0, std::nullopt, 3},
      {session::lost::Panicked{{"boom", std::unexpected(vey_common::isolation::NoMatch{})}}, 0, 0, std::nullopt, 1},
  };
  for (const Row& row : rows) {
    const std::string name = vey_common::error::json(row.loss).dump();
    // A new rig for each row: repeated losses on one rig end in a stop, so sharing it would let
    // earlier rows change later results.
    Rig r;
    // A note that no row's decision produces, so that a note left alone can be told from one
    // replaced.
    r.parts.screens.note = screens::view::note::NameInUse{};
    const CapturedOnThisThread captured(Level::Info);
    auto next = vey_client::play::decided(row.loss, std::nullopt, login, r.context(Clock::now()));
    EXPECT_EQ(r.parts.screens.retries, row.retries) << name;
    if (row.failure) {
      ASSERT_FALSE(next) << name;
      EXPECT_EQ(next.error().index(), *row.failure) << name;
      continue;
    }
    ASSERT_TRUE(next) << name << ": no loss ends the run";
    EXPECT_EQ(next->index(), row.state) << name;
    const nlohmann::json note = vey_common::error::json(*r.parts.screens.note);
    // Compared as parsed JSON, so the order of keys doesn't matter. A kicked session expects
    // "Removed"; a silent link has no note in its row and falls back to the "NameInUse" set above.
    EXPECT_EQ(note, nlohmann::json::parse(row.note.value_or(R"("NameInUse")"))) << name << ": only a stop replaces it";
    if (const auto* stopped = std::get_if<state::Stopped>(&*next)) {
      EXPECT_EQ(stopped->login, login);
      // Of the stops, only the one for another build carries no `stop` value. The note "Removed"
      // doesn't begin with the OtherBuild object, so that row expects a value; the build mismatch
      // expects none.
      EXPECT_EQ(stopped->stop.has_value(), !row.note->starts_with(R"({"OtherBuild")")) << name;
    }
    if (std::holds_alternative<state::Joining>(*next)) {
      EXPECT_FALSE(fields_with(captured.lines(), rejoin::kRejoins).is_null()) << name;
    }
  }
}

// The third loss of ours stops: its report, when it has one, is the error event just before the
// stop event; a full channel has none.
TEST(Rejoin, AThirdLossOfOursStopsAfterReportingItOnlyWhenItHasAReport) {
  struct Row {
    session::Lost loss;
    bool reported;
  };
  for (const Row& row : {Row{session::lost::ChannelFull{}, false}, Row{session::lost::NoAnswer{}, true}}) {
    Rig r;
    const session::Login login{"127.0.0.1:9", "Ada"};
    // The first two losses must each rejoin. One rig serves all three calls, and the next row
    // starts afresh with its own.
    for (int i = 0; i < 2; ++i) {
      auto next = vey_client::play::decided(row.loss, std::nullopt, login, r.context(Clock::now()));
      ASSERT_TRUE(next && std::holds_alternative<state::Joining>(*next));
    }
    // Installed after two losses, so the list below holds the lines of the third alone.
    const CapturedOnThisThread captured(Level::Info);
    auto next = vey_client::play::decided(row.loss, std::nullopt, login, r.context(Clock::now()));
    ASSERT_TRUE(next && std::holds_alternative<state::Stopped>(*next));
    std::vector<std::string> messages;
    for (const std::string& line : captured.lines()) messages.push_back(nlohmann::json::parse(line)["fields"]["message"]);
    // The whole sequence is compared, so an extra or misplaced line fails too. No answer gives its
    // own line, the report, then the stop; a full channel gives its own line, then the stop.
    std::vector<std::string> expected{row.reported ? std::string(rejoin::kNoAnswerLogged)
                                                   : std::string(rejoin::kChannelFullLogged)};
    if (row.reported) expected.emplace_back(rejoin::kBugOfOurs);
    expected.emplace_back(rejoin::kStopped);
    EXPECT_EQ(messages, expected);
    EXPECT_TRUE(std::holds_alternative<screens::view::note::KeptFailing>(*r.parts.screens.note));
  }
}

TEST(Rejoin, AnotherBuildOnTheSpokeWarnsWithBothIdentifiersAndTheRunGoesOn) {
  Rig r;
  // Lines less severe than a warning are left out, which the exact count at the end relies on.
  const CapturedOnThisThread captured(Level::Warn);
  const std::string client(vey_protocol::BuildId::this_build().text());
  auto next = vey_client::play::decided(session::lost::JoinFailed{je::BuildMismatch{vey_protocol::BuildId::this_build(), "abc"}},
                              std::nullopt, {"127.0.0.1:9", "Ada"}, r.context(Clock::now()));
  ASSERT_TRUE(next);
  ASSERT_TRUE(std::holds_alternative<state::Stopped>(*next));
  // The state is `Stopped`, yet without a `stop` value, unlike the stops for a kick or a full
  // match.
  EXPECT_FALSE(std::get<state::Stopped>(*next).stop);
  const auto warned = fields_with(captured.lines(), rejoin::kOtherBuild);
  ASSERT_FALSE(warned.is_null());
  EXPECT_EQ(warned["client"], client);
  EXPECT_EQ(warned["server"], "abc");
  EXPECT_EQ(captured.lines().size(), 2u) << "the join's failure, then the warning; no error event";
}

TEST(Rejoin, AJoinTaskThatCannotBeSpawnedEndsTheRun) {
  Rig r;
  // Taken before the tree goes, since the context below needs a node and the rig's tree can't
  // supply one afterwards.
  const vey_common::isolation::tree::SpawnTreeNode finished = r.node();
  r.tree.reset();
  // A first unanswered join would normally rejoin. The context is put together by hand to carry
  // the node of the ended tree, so starting the join task is the step that fails.
  auto next = vey_client::play::decided(session::lost::NoAnswer{}, std::nullopt, {"127.0.0.1:9", "Ada"},
                                        StepContext{r.parts, finished, r.gpu, Clock::now()});
  ASSERT_FALSE(next);
  ASSERT_TRUE(std::holds_alternative<inner_app::failure::Exit>(next.error()));
  // The exit must be marked as an error, so that the run doesn't end as if the player had quit.
  EXPECT_TRUE(std::get<inner_app::failure::Exit>(next.error()).exit.error);
}

}  // namespace
}  // namespace vey_client::play::rejoin_testing
