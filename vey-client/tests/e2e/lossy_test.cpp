// The real program through a lossy relay in front of the stand-in spoke: datagrams lost, held back
// and overtaken, doubled, and one blackout shorter than the link's silence limit; still one session
// that plays its match to its end, and an arrival report that shows exactly the payloads the link took.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include <fmt/format.h>

#include "vey-client/src/play/lobby/lobby.hpp"
#include "vey-client/src/play/play.hpp"
#include "vey-client/src/play/rejoin/log.hpp"
#include "vey-client/src/play/show.hpp"
#include "vey-client/tests/e2e/run_fixture.hpp"
#include "vey-common/src/failure_report/dir.hpp"
#include "vey-transport/src/client/transport.hpp"
#include "vey-transport/src/noise/handshake.hpp"
#include "vey-transport/src/wire/datagram.hpp"

namespace vey_client::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using vey_protocol::session::ArrivalReport;

constexpr double kLossyLoss = 0.10;
constexpr double kLossyDoubling = 0.10;
constexpr auto kLossyJitter = std::chrono::milliseconds(50);
// Longer than a round trip through the relay (twice its jitter) and the client's 50 ms between
// datagrams, so that most payloads sent again were really lost.
constexpr auto kLossyResend = std::chrono::milliseconds(200);
// A third of the link's silence limit, which the link must outlast with room to spare on a loaded
// machine. It also hides the reports of the payloads just before it, which only the reports after it
// can show: the counters the spoke spends meanwhile (some 20 keep-alives, and the payloads sent again
// after 200, 400 and 800 ms) must stay well inside a report's span.
const auto kLossyBlackout = vey_transport::client::TransportConfig{}.silence_limit / 3;
constexpr std::uint64_t kReportSpan = 64;  // the counters below the newest that a report's map marks

// A failure's message names the seed; VEY_RELAY_SEED=<seed> gives the relay the same draws again.
std::uint64_t lossy_seed() {
  if (const char* given = std::getenv("VEY_RELAY_SEED")) return std::strtoull(given, nullptr, 10);
  return std::random_device{}();
}

bool report_shows(const ArrivalReport& report, std::uint64_t counter) {
  const std::uint64_t n = report.newest;
  return counter == n ||
         (counter < n && n - counter <= kReportSpan && ((report.earlier >> (n - counter - 1)) & 1) != 0);
}

std::vector<ArrivalReport> reports_seen(const transport::StandInSpoke& spoke) {
  std::vector<ArrivalReport> out;
  for (const auto& d : spoke.client_datagrams()) {
    if (d.read && d.read->report) out.push_back(*d.read->report);
  }
  return out;
}

std::uint64_t newest_reported(const transport::StandInSpoke& spoke) {
  std::uint64_t newest = 0;
  for (const ArrivalReport& r : reports_seen(spoke)) newest = std::max(newest, r.newest);
  return newest;
}

// What the relay did with the spoke's payloads, by counter.
struct PayloadLedger {
  std::map<std::uint64_t, std::size_t> size;  // the whole datagram, as the client counts it
  // Passed on once the admission had been: the live link takes these. The admitting link drops
  // what comes before its admission, and its replay window then refuses a later copy.
  std::set<std::uint64_t> taken;
  std::set<std::uint64_t> before_admission;
  std::set<std::uint64_t> lost;
  std::set<std::uint64_t> blacked_out;
  std::set<std::uint64_t> doubled;  // taken, and then passed on a second time
  int overtaken = 0;                // taken after a newer payload had been passed on
  std::size_t to_spoke_blacked_out = 0;
};

PayloadLedger ledger_of(const transport::LossyRelay& relay, const std::vector<std::uint64_t>& admissions) {
  const std::vector<transport::Relayed> relayed = relay.relayed();
  std::map<std::size_t, std::uint64_t> counter_at;  // index into `relayed` -> payload counter
  PayloadLedger ledger;
  for (std::size_t i = 0; i < relayed.size(); ++i) {
    const transport::Relayed& r = relayed[i];
    if (r.way == transport::Way::ToServer) {
      ledger.to_spoke_blacked_out += r.fate == transport::Fate::BlackedOut;
      continue;
    }
    const auto parsed = vey_transport::wire::parse(r.bytes);
    const auto* payload = parsed ? std::get_if<vey_transport::wire::datagram::Transport>(&*parsed) : nullptr;
    if (payload == nullptr || payload->counter == vey_transport::noise::kGoodbyeCounter) continue;
    counter_at[i] = payload->counter;
    ledger.size[payload->counter] = r.bytes.size();
    if (r.fate == transport::Fate::Lost) ledger.lost.insert(payload->counter);
    if (r.fate == transport::Fate::BlackedOut) ledger.blacked_out.insert(payload->counter);
  }
  bool admitted = false;
  std::set<std::uint64_t> passed;
  std::uint64_t newest_passed = 0;
  for (const std::size_t i : relay.passed_on()) {
    const auto at = counter_at.find(i);
    if (at == counter_at.end()) continue;
    const std::uint64_t counter = at->second;
    if (!passed.insert(counter).second) {
      if (ledger.taken.contains(counter)) ledger.doubled.insert(counter);
      continue;
    }
    admitted = admitted || std::ranges::find(admissions, counter) != admissions.end();
    (admitted ? ledger.taken : ledger.before_admission).insert(counter);
    if (admitted && counter < newest_passed) ++ledger.overtaken;
    newest_passed = std::max(newest_passed, counter);
  }
  return ledger;
}

// The copies that left the relay after a datagram that reached it later, either way.
int overtakes(const transport::LossyRelay& relay) {
  const std::vector<transport::Relayed> relayed = relay.relayed();
  std::map<transport::Way, std::size_t> newest_passed;
  int count = 0;
  for (const std::size_t i : relay.passed_on()) {
    const auto [newest, first] = newest_passed.try_emplace(relayed[i].way, i);
    if (!first && i < newest->second) ++count;
    newest->second = std::max(newest->second, i);
  }
  return count;
}

// What a report's byte count must be when the link counted every payload it took once: those it
// shows, and the taken ones already below its map.
std::uint64_t bytes_expected(const PayloadLedger& ledger, const ArrivalReport& report) {
  std::uint64_t bytes = 0;
  for (const std::uint64_t c : ledger.taken) {
    if (c + kReportSpan < report.newest || report_shows(report, c)) bytes += ledger.size.at(c);
  }
  return bytes;
}

class LossyEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
  }
};

TEST_F(LossyEndToEnd, AMatchPlaysToItsEndThroughLossReorderingCopiesAndABlackoutWithExactArrivalReports) {
  transport::RelayOptions relay{
      .seed = lossy_seed(), .loss = kLossyLoss, .duplication = kLossyDoubling, .jitter = kLossyJitter,
      // The join's steps get four tries in their second each: at this loss one run in a few hundred
      // would lose all of one step's and join again, which is the rejoin's test, not this one. The
      // handshake's datagrams are still held back and doubled.
      .spared = [](std::span<const std::uint8_t> bytes) {
        const auto parsed = vey_transport::wire::parse(bytes);
        return parsed && !std::holds_alternative<vey_transport::wire::datagram::Transport>(*parsed);
      }};
  ProgramRun run({.resend = kLossyResend}, std::move(relay));
  SCOPED_TRACE(run.relay().describe());
  ASSERT_TRUE(run.ready()) << run.program().err();
  transport::StandInSpoke& spoke = run.spoke().spoke();
  run.type_name("Vega");

  // Into the match as over a clean link: Bravo, three frigates, ready.
  ASSERT_TRUE(run.await([&] { return run.spoke().state().matches == 1; })) << run.log();
  run.relay().black_out(kLossyBlackout);
  const GameState joined = run.spoke().state();
  EXPECT_EQ(joined.viewer.seat, proto::Seat(proto::seat::Playing{proto::Team::Bravo}));
  EXPECT_EQ(joined.viewer.fleet, (std::vector<std::pair<std::uint64_t, std::uint16_t>>{{kFrigateClass, 3}}));
  EXPECT_EQ(joined.ships, 3);

  // The match ends through the blackout, the lobby returns, and the client is ready again.
  ASSERT_TRUE(run.await([&] {
    return run.spoke().state().ready_after_match >= 1 && run.events(play::lobby::kAsks).size() >= 2;
  })) << run.log();
  EXPECT_EQ(run.spoke().state().phase, MatchPhase::Over);

  // Every payload passed on so far gets its whole span of reports before the reports are judged.
  const std::set<std::uint64_t> taken_by_now = ledger_of(run.relay(), spoke.admission_counters()).taken;
  ASSERT_FALSE(taken_by_now.empty());
  const std::uint64_t last = *taken_by_now.rbegin();
  ASSERT_TRUE(run.await([&] { return newest_reported(spoke) > last + kReportSpan; })) << run.log();
  // The spoke's records first: the relay records a copy as passed on before it can be reported.
  const std::vector<ArrivalReport> reports = reports_seen(spoke);
  const PayloadLedger ledger = ledger_of(run.relay(), spoke.admission_counters());

  std::set<std::uint64_t> shown_not_taken;
  std::vector<std::uint64_t> taken_never_shown;
  std::vector<std::string> miscounted;
  for (const ArrivalReport& report : reports) {
    for (std::uint64_t c = report.newest >= kReportSpan ? report.newest - kReportSpan : 0; c <= report.newest; ++c) {
      if (report_shows(report, c) && !ledger.taken.contains(c)) shown_not_taken.insert(c);
    }
    if (const std::uint64_t expected = bytes_expected(ledger, report); report.bytes != expected) {
      miscounted.push_back(fmt::format("newest {}: {} bytes, not {}", report.newest, report.bytes, expected));
    }
  }
  for (const std::uint64_t c : ledger.taken) {
    if (c > last) break;
    if (std::ranges::none_of(reports, [&](const ArrivalReport& r) { return report_shows(r, c); })) {
      taken_never_shown.push_back(c);
    }
  }
  // Nothing lost, blacked out or dropped before the admission is shown as arrived.
  EXPECT_THAT(shown_not_taken, IsEmpty());
  // Everything the link took is shown.
  EXPECT_THAT(taken_never_shown, IsEmpty());
  // A copy taken as a new payload would count its bytes twice: the replay window refused them all.
  // FIXME: the program keeps its transport's refusal counts (replayed, stray, unopened) but never
  // logs them, so the refused copies are seen only through these byte counts.
  EXPECT_THAT(miscounted, IsEmpty());
  std::printf("payloads taken %zu, lost %zu, blacked out %zu (and %zu to the spoke), dropped before the admission %zu, "
              "doubled %zu, overtaken %d; reports %zu; copies overtaken on the relay %d\n",
              ledger.taken.size(), ledger.lost.size(), ledger.blacked_out.size(), ledger.to_spoke_blacked_out,
              ledger.before_admission.size(), ledger.doubled.size(), ledger.overtaken, reports.size(),
              overtakes(run.relay()));
  // The path was as bad as asked.
  EXPECT_FALSE(ledger.lost.empty());
  EXPECT_FALSE(ledger.blacked_out.empty());
  EXPECT_GT(ledger.to_spoke_blacked_out, 0u);
  EXPECT_FALSE(ledger.doubled.empty());
  // FIXME: overtaking is not asserted. The spoke's keep-alives are 50 ms apart, as far as the relay
  // holds a copy back at most, so only payloads sent together overtake each other: a few per run,
  // and none in about one run of a hundred.

  // One session all along: the blackout stayed below the silence limit.
  EXPECT_EQ(run.spoke().state().welcomes, 1);
  EXPECT_EQ(run.spoke().state().names, std::vector<std::string>{"Vega"});
  EXPECT_TRUE(run.events(play::rejoin::kSilentLogged).empty()) << run.log();
  EXPECT_TRUE(run.events(play::rejoin::kRejoins).empty()) << run.log();
  EXPECT_EQ(run.events(play::kWelcomeOpened).size(), 1u) << run.log();

  ASSERT_EQ(::kill(run.program().pid(), SIGTERM), 0);
  EXPECT_EQ(run.program().wait(), 0);
  EXPECT_EQ(run.program().err(), "");
  EXPECT_THAT(run.log(), Not(HasSubstr("Validation")));
  const fs::path reports_folder = run.data() / vey_common::failure_report::kReportsFolder;
  EXPECT_TRUE(!fs::exists(reports_folder) || fs::is_empty(reports_folder));
}

}  // namespace
}  // namespace vey_client::e2e
