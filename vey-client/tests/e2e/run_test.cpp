// The real program, started as a player starts it, against the stand-in spoke: into a match and
// back, through a dropped link, and to a clean end on SIGTERM.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "protocol/src/build_id.hpp"
#include "protocol/src/codec/bit_reader.hpp"
#include "protocol/src/admission.hpp"
#include "vey-client/src/play/lobby/lobby.hpp"
#include "vey-client/src/play/play.hpp"
#include "vey-client/src/play/rejoin/log.hpp"
#include "vey-client/src/play/session/session.hpp"
#include "vey-client/src/play/show.hpp"
#include "vey-client/tests/e2e/run_fixture.hpp"
#include "vey-common/src/failure_report/dir.hpp"
#include "vey-transport/src/noise/handshake.hpp"

namespace vey_client::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace action = proto::lobby_action;

constexpr std::string_view kSignalEnds = "a signal ends the run as the player's quit";
constexpr std::uint8_t kInitiationType = 2;
constexpr auto kSilence = std::chrono::seconds(4);
constexpr const char* kOtherBuild = "0123456789ab";

template <class A>
std::size_t count_of(const std::vector<proto::LobbyAction>& actions) {
  return static_cast<std::size_t>(
      std::ranges::count_if(actions, [](const auto& a) { return std::holds_alternative<A>(a); }));
}

// The goodbye reasons the spoke received, decoded from their plaintext.
std::vector<proto::GoodbyeReason> goodbyes(const transport::StandInSpoke& spoke) {
  std::vector<proto::GoodbyeReason> out;
  for (const auto& d : spoke.client_datagrams()) {
    if (d.counter != vey_transport::noise::kGoodbyeCounter) continue;
    proto::codec::BitReader reader(d.plaintext);
    if (auto reason = proto::decode_goodbye_reason(reader)) out.push_back(*reason);
  }
  return out;
}

// Every payload the spoke sent on the link is covered by one of the client's arrival reports: the
// report's newest counter, or one of the 64 before it that its mask marks.
std::vector<std::uint64_t> unreported(const transport::StandInSpoke& spoke) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  for (const auto& d : spoke.client_datagrams()) {
    if (d.read && d.read->report) reports.emplace_back(d.read->report->newest, d.read->report->earlier);
  }
  std::uint64_t newest = 0;
  for (const auto& [n, mask] : reports) newest = std::max(newest, n);
  std::vector<std::uint64_t> missing;
  for (const std::uint64_t sent : spoke.sent_counters()) {
    if (sent > newest) continue;  // sent after the last report
    const bool covered = std::ranges::any_of(reports, [&](const auto& r) {
      const auto [n, mask] = r;
      return n == sent || (sent < n && n - sent <= 64 && ((mask >> (n - sent - 1)) & 1) != 0);
    });
    if (!covered) missing.push_back(sent);
  }
  return missing;
}


TEST_F(EndToEnd, TheBareEntryJoinsPlaysAMatchReturnsToTheLobbyAndQuitsOnSigterm) {
  ProgramRun run;
  ASSERT_TRUE(run.ready()) << run.program().err();
  transport::StandInSpoke& spoke = run.spoke().spoke();
  run.type_name("Vega");

  ASSERT_TRUE(run.await([&] { return !run.events(play::kBareAsked).empty(); })) << run.log();
  EXPECT_EQ(run.events(play::kBareAsked).front().value("asked", ""), "Waiting");
  ASSERT_TRUE(run.await([&] { return !run.events(vey_client::play::kWelcomeOpened).empty(); })) << run.log();
  std::printf("start to welcome: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - run.started_at()).count()));
  EXPECT_EQ(run.spoke().state().names, std::vector<std::string>{"Vega"});
  EXPECT_TRUE(thread_names(run.program().pid()).contains(std::string(play::session::kSessionThread)));

  // Two on Alpha, one on Bravo: Bravo; 1000 points at 300: three frigates; then ready.
  ASSERT_TRUE(run.await([&] { return run.spoke().state().matches == 1; })) << run.log();
  const GameState joined = run.spoke().state();
  // The ask's log line comes before its action, but the log may reach its file later.
  ASSERT_TRUE(run.await([&] { return !run.events(play::lobby::kAsks).empty(); })) << run.log();
  EXPECT_EQ(joined.viewer.seat, proto::Seat(proto::seat::Playing{proto::Team::Bravo}));
  EXPECT_EQ(joined.viewer.fleet, (std::vector<std::pair<std::uint64_t, std::uint16_t>>{{kFrigateClass, 3}}));
  EXPECT_EQ(joined.ships, 3);
  EXPECT_EQ(run.events(play::lobby::kAsks).size(), 1u) << run.log();

  // The match ends, the lobby returns with readiness cleared, and the client asks again at once.
  ASSERT_TRUE(run.await([&] {
    return run.spoke().state().ready_after_match >= 1 && run.events(play::lobby::kAsks).size() >= 2;
  })) << run.log();
  EXPECT_EQ(run.events(play::lobby::kAsks).size(), 2u) << run.log();
  EXPECT_EQ(count_of<action::Ready>(run.spoke().state().actions), 2u);
  // One session all along: every record decoded, nothing lost.
  EXPECT_EQ(run.spoke().state().welcomes, 1);
  EXPECT_TRUE(run.events(play::rejoin::kRejoins).empty()) << run.log();
  EXPECT_GT(spoke.sent_counters().size(), 10u);
  EXPECT_EQ(unreported(spoke), std::vector<std::uint64_t>{});

  const auto signalled = Clock::now();
  ASSERT_EQ(::kill(run.program().pid(), SIGTERM), 0);
  EXPECT_EQ(run.program().wait(), 0);
  std::printf("SIGTERM to exit: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled).count()));
  ASSERT_TRUE(spoke.wait_for([&] { return !goodbyes(spoke).empty(); }));
  EXPECT_EQ(goodbyes(spoke), std::vector{proto::GoodbyeReason::Quit});
  const auto signal = run.events(kSignalEnds);
  ASSERT_EQ(signal.size(), 1u) << run.log();
  EXPECT_EQ(signal[0].value("signal", ""), "Terminate");
  EXPECT_EQ(run.program().err(), "");
  EXPECT_THAT(run.log(), Not(HasSubstr("Validation")));
  const fs::path reports = run.data() / vey_common::failure_report::kReportsFolder;
  EXPECT_TRUE(!fs::exists(reports) || fs::is_empty(reports));
}

TEST_F(EndToEnd, ADroppedLinkEndsTheSessionAndTheClientRejoinsAtOnceIntoTheLobby) {
  ProgramRun run({.run_match = false});
  ASSERT_TRUE(run.ready()) << run.program().err();
  transport::StandInSpoke& spoke = run.spoke().spoke();
  run.type_name("Vega");
  ASSERT_TRUE(run.await([&] { return run.events(play::lobby::kAsks).size() == 1; })) << run.log();

  spoke.go_silent(kSilence);
  ASSERT_TRUE(run.await([&] { return !run.events(play::rejoin::kSilentLogged).empty(); })) << run.log();
  EXPECT_GE(run.events(play::rejoin::kSilentLogged).front().value("silent_ms", 0), 3000) << run.log();
  ASSERT_TRUE(run.await([&] { return !run.events(play::rejoin::kRejoins).empty(); })) << run.log();
  EXPECT_LE(run.events(play::rejoin::kRejoins).front().value("after_ms", 1'000'000), 250) << run.log();

  // The second admission and welcome, and the fresh lobby entry is asked for again.
  ASSERT_TRUE(run.await([&] { return run.events(vey_client::play::kWelcomeOpened).size() == 2; })) << run.log();
  EXPECT_EQ(run.spoke().state().names, (std::vector<std::string>{"Vega", "Vega"}));
  EXPECT_EQ(run.events(play::kAdmitted).size(), 2u);
  ASSERT_TRUE(run.await([&] { return run.events(play::lobby::kAsks).size() == 2; })) << run.log();
  ASSERT_TRUE(run.await([&] { return run.spoke().state().viewer.ready; })) << run.log();

  ASSERT_EQ(::kill(run.program().pid(), SIGTERM), 0);
  EXPECT_EQ(run.program().wait(), 0);
  EXPECT_EQ(run.program().err(), "");
  EXPECT_THAT(run.log(), Not(HasSubstr("Validation")));
}

TEST_F(EndToEnd, ASpokeOfAnotherBuildIsReportedWithBothIdsAndNotJoinedAgain) {
  ProgramRun run({.build = kOtherBuild});
  ASSERT_TRUE(run.ready()) << run.program().err();
  transport::StandInSpoke& spoke = run.spoke().spoke();
  run.type_name("Vega");
  ASSERT_TRUE(run.await([&] { return !run.events(play::rejoin::kOtherBuild).empty(); })) << run.log();
  const auto warning = run.events(play::rejoin::kOtherBuild).front();
  EXPECT_EQ(warning.value("client", ""), proto::BuildId::this_build().text());
  EXPECT_EQ(warning.value("server", ""), kOtherBuild);

  // A rejoin would start within its first delay (at most 250 ms); the spoke's five-second wait
  // finds none.
  EXPECT_FALSE(spoke.wait_for([&] { return run.events(play::kJoinStarts).size() > 1; }));
  EXPECT_EQ(spoke.count_of(kInitiationType), 0u);
  EXPECT_EQ(run.events(play::kJoinStarts).size(), 1u);

  // The run goes on until the player quits.
  ASSERT_EQ(::kill(run.program().pid(), SIGTERM), 0);
  EXPECT_EQ(run.program().wait(), 0);
  EXPECT_EQ(run.events(kSignalEnds).size(), 1u);
  EXPECT_EQ(run.program().err(), "");
}

}  // namespace
}  // namespace vey_client::e2e
