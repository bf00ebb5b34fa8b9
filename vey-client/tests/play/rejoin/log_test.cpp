// The loss policy's stop events and its reports of losses of ours: the error event every time, the
// survived failure report once per run and kind, and a stop's report before the stop itself.
#include "vey-client/src/play/rejoin/log.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "vey-common/src/failure_report/dir.hpp"
#include "vey-common/src/panic_hook/reports.hpp"
#include "vey-common/tests/logging/capture.hpp"

namespace vey_client::play::rejoin::log_testing {
namespace {

using vey_common::error::Json;
using vey_common::logging::Level;
using vey_common::logging::testing::CapturedOnThisThread;
using GR = vey_protocol::GoodbyeReason;
namespace seal = vey_transport::noise::seal_error;

// The level, message and fields of each captured event.
std::vector<Json> events_of(const CapturedOnThisThread& captured) {
  std::vector<Json> events;
  for (const std::string& line : captured.lines()) {
    Json event = Json::parse(line);
    Json fields = event["fields"];
    fields["level"] = event["level"];
    events.push_back(std::move(fields));
  }
  return events;
}

// This process's failure-report folder, set up once: the panic hook lives as long as the process.
std::filesystem::path loss_reports_folder() {
  static const std::filesystem::path reports = [] {
    const auto data = std::filesystem::temp_directory_path() / "vey-loss-reports" / std::to_string(::getpid());
    std::filesystem::remove_all(data);
    auto dir = vey_common::failure_report::FailureReportDir::open(data).value();
    EXPECT_TRUE(vey_common::panic_hook::install(
        dir.dir, vey_common::runlog::RunHeader::this_run(vey_common::runlog::role::Client{}),
        std::make_shared<vey_common::recorder::Recorder>(1 << 16)));
    return data / "reports";
  }();
  return reports;
}

// The report files written so far, once the queued ones are written.
std::set<std::filesystem::path> report_files() {
  EXPECT_TRUE(vey_common::panic_hook::drain_reports(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
  std::set<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(loss_reports_folder())) files.insert(entry.path());
  return files;
}

// The `error` of every survived report of losses that names `variant` (a unit variant's text, or
// another's key). "Once per run" is once per process, so this reads every report the process wrote,
// whichever test wrote it: a test run again in the same process (--gtest_repeat) must find still one.
std::vector<Json> loss_reports_naming(std::string_view variant) {
  std::vector<Json> found;
  for (const auto& path : report_files()) {
    if (path.extension() != ".json") continue;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const Json report = Json::parse(text.str());
    if (!report["cause"].contains("Survived") || report["cause"]["Survived"]["boundary"] != kLossReportKind) continue;
    const Json& error = report["cause"]["Survived"]["error"];
    if (error == variant || (error.is_object() && error.contains(variant))) found.push_back(error);
  }
  return found;
}

TEST(LossLog, EachStopLogsItsReasonTextAndOnlyATwiceSaidGoodbyeNamesIt) {
  struct Row {
    StopReason reason;
    std::string_view text;
    std::optional<std::string> goodbye;
  };
  const Row rows[] = {
      {stop_reason::NameInUse{}, "the name is in use", std::nullopt},
      {stop_reason::MatchFull{}, "the match is full", std::nullopt},
      {stop_reason::Kicked{}, "the spoke kicked the player", std::nullopt},
      {stop_reason::GoodbyeTwice{GR::TooSlow}, "the spoke said this goodbye twice within the retry window", "TooSlow"},
      {stop_reason::OursTooOften{std::nullopt}, "too many losses of ours within the retry window", std::nullopt},
  };
  for (const Row& row : rows) {
    const CapturedOnThisThread captured(Level::Trace);
    log_stop(row.reason);
    const auto events = events_of(captured);
    ASSERT_EQ(events.size(), 1u) << "no report without one: " << row.text;
    Json expected = {{"level", "WARN"}, {"message", "the client stopped rejoining"}, {"reason", row.text}};
    if (row.goodbye) expected["goodbye"] = *row.goodbye;
    EXPECT_EQ(events[0], expected);
  }
}

TEST(LossLog, EveryStopLeavesItsMenuNote) {
  namespace note = screens::view::note;
  EXPECT_TRUE(std::holds_alternative<note::NameInUse>(note_of(stop_reason::NameInUse{})));
  EXPECT_TRUE(std::holds_alternative<note::MatchFull>(note_of(stop_reason::MatchFull{})));
  EXPECT_TRUE(std::holds_alternative<note::Removed>(note_of(stop_reason::Kicked{})));
  EXPECT_TRUE(std::holds_alternative<note::KeptFailing>(note_of(stop_reason::GoodbyeTwice{GR::SessionPanicked})));
  EXPECT_TRUE(std::holds_alternative<note::KeptFailing>(note_of(stop_reason::OursTooOften{})));
}

TEST(LossLog, LossesOfOneKindLogEveryTimeAndFileOneReportPerRun) {
  loss_reports_folder();  // the hook is installed before the losses
  const CapturedOnThisThread captured(Level::Trace);
  report_loss(loss_report::Noise{vey_transport::noise::noise_error::NotAuthentic{}});
  report_loss(loss_report::Noise{vey_transport::noise::noise_error::Unfinished{}});
  const auto events = events_of(captured);
  ASSERT_EQ(events.size(), 2u);
  for (const Json& event : events) {
    EXPECT_EQ(event["level"], "ERROR");
    EXPECT_EQ(event["message"], "a bug of ours lost the session");
    EXPECT_TRUE(Json::parse(event["report"].get<std::string>()).contains("Noise")) << event;
  }
  EXPECT_EQ(loss_reports_naming("Noise"),
            std::vector<Json>{Json::parse(R"({"Noise":{"error":"ChaCha20-Poly1305 open: the message does not authenticate"}})")});
}

TEST(LossLog, AStopForTooManyLossesOfOursReportsTheLastOneFirst) {
  loss_reports_folder();  // the hook is installed before the losses
  const CapturedOnThisThread captured(Level::Trace);
  const LossReport report = loss_report::Sealing{JoinOrLink::Link, seal::Exhausted{}};
  log_stop(stop_reason::OursTooOften{report});
  const auto events = events_of(captured);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["message"], "a bug of ours lost the session");
  EXPECT_EQ(Json::parse(events[0]["report"].get<std::string>()),
            Json::parse(R"({"Sealing":{"at":"Link","error":"Exhausted"}})"));
  EXPECT_EQ(events[1]["message"], "the client stopped rejoining");
  EXPECT_EQ(loss_reports_naming("Sealing"), std::vector<Json>{Json::parse(R"({"Sealing":{"at":"Link","error":"Exhausted"}})")});
}

TEST(LossLog, UnitReportsAreKeyedByTheirOwnText) {
  loss_reports_folder();  // the hook is installed before the losses
  for (int i = 0; i < 2; ++i) {
    report_loss(loss_report::LinkBacklog{});
    report_loss(loss_report::JoinCancelled{});
    report_loss(loss_report::SpokeSentClientGoodbye{i == 0 ? GR::Relaunch : GR::Quit});
  }
  EXPECT_EQ(loss_reports_naming("JoinCancelled"), std::vector<Json>{"JoinCancelled"});
  EXPECT_EQ(loss_reports_naming("LinkBacklog"), std::vector<Json>{"LinkBacklog"});
  EXPECT_EQ(loss_reports_naming("SpokeSentClientGoodbye"),
            std::vector<Json>{Json::parse(R"({"SpokeSentClientGoodbye":"Relaunch"})")})
      << "keyed by the variant's name, not its reason";
}

}  // namespace
}  // namespace vey_client::play::rejoin::log_testing
