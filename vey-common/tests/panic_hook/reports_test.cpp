// Caught and survived reports through the report writer, its bounded queue, the drain and the
// report context. The hook is installed once per process; each test starts with an empty folder
// and uses kinds and locations of its own, since what was reported stays seen for the process.
#include "vey-common/src/panic_hook/reports.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "vey-common/src/failure_report/probe.hpp"
#include "vey-common/src/isolation/isolate.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/isolation/panic_hook.hpp"
#include "vey-common/src/panic_hook/context.hpp"
#include "vey-common/src/thread/identity.hpp"
#include "vey-common/tests/failure_report/folder.hpp"
#include "vey-common/tests/logging/capture.hpp"
#include "vey-common/tests/helpers/writer_gate.hpp"

namespace vey_common::panic_hook {
namespace {

using failure_report::Json;
using namespace failure_report::testing;
using ::testing::HasSubstr;
using testing::WriterGate;

constexpr auto kLongWait = std::chrono::seconds(20);

// One data folder for the process, emptied before each test.
class Reports : public ::testing::Test {
 protected:
  static const fs::path& data() {
    static const fs::path folder = [] {
      fs::path f = fs::temp_directory_path() / "vey-hook-tests" / std::to_string(::getpid());
      fs::remove_all(f);
      return f;
    }();
    return folder;
  }
  static fs::path reports() { return data() / "reports"; }

  void SetUp() override {
    if (!installed()) {
      auto dir = failure_report::FailureReportDir::open(data());
      ASSERT_TRUE(dir.has_value());
      ASSERT_TRUE(install(dir->dir, runlog::RunHeader::this_run(runlog::role::Client{}),
                          std::make_shared<recorder::Recorder>(1 << 16))
                      .has_value());
    }
    for (const auto& name : names_in(reports())) fs::remove(reports() / name);
  }

  // What a test left queued is written before the next one looks.
  void TearDown() override { drain(); }

  static void drain() { ASSERT_TRUE(drain_reports(std::chrono::steady_clock::now() + kLongWait)); }

  static std::vector<Json> written() {
    std::vector<Json> values;
    for (const auto& name : names_in(reports())) {
      if (name.ends_with(".json")) values.push_back(Json::parse(read(reports() / name)));
    }
    return values;
  }
};

void panic_at_one_place() { isolation::panic("the same place every time"); }
void panic_at_another_place() { isolation::panic("another place"); }

TEST_F(Reports, ACaughtPanicIsReportedOncePerLocation) {
  for (int i = 0; i < 1000; ++i) static_cast<void>(isolation::isolate([] { panic_at_one_place(); }));
  static_cast<void>(isolation::isolate([] { panic_at_another_place(); }));
  drain();
  const auto values = written();
  ASSERT_EQ(values.size(), 2u);
  std::vector<std::string> messages;
  for (const Json& v : values) {
    EXPECT_EQ(v["log_tail"], "NotRead");
    messages.push_back(v["cause"]["Caught"]["error"]["message"]);
  }
  EXPECT_THAT(messages, ::testing::UnorderedElementsAre("the same place every time", "another place"));
  EXPECT_EQ(names_in(reports()).size(), 4u);  // each with its ring file
}

// A survived error kind of this test.
namespace survived {
struct Mode {
  std::string name;
};
inline auto describe(const Mode& m) { return error::describing::unit_variant(m.name); }
struct Detail {
  int code;
};
inline auto describe(const Detail& d) {
  using namespace error::describing;
  return variant("Detail", field("code", d.code));
}
using Trouble = std::variant<Mode, Detail>;
constexpr std::string_view survived_type_name(std::type_identity<Trouble>) { return "vey_common::tests::Trouble"; }
}  // namespace survived

TEST_F(Reports, SurvivedErrorsAreKeyedByTheirJsonForm) {
  using survived::Detail;
  using survived::Mode;
  using survived::Trouble;
  const Trouble troubles[] = {Mode{"Backlog"}, Mode{"Backlog"}, Mode{"Stalled"}, Detail{1}, Detail{2}};
  for (const Trouble& t : troubles) report_survived(t);
  drain();
  std::vector<Json> errors;
  for (const Json& v : written()) {
    EXPECT_EQ(v["cause"]["Survived"]["boundary"], "vey_common::tests::Trouble");
    errors.push_back(v["cause"]["Survived"]["error"]);
  }
  // The key of a variant with fields is its name: Detail{2} is the same key as Detail{1}.
  EXPECT_THAT(errors, ::testing::UnorderedElementsAre(Json("Backlog"), Json("Stalled"),
                                                      Json::parse(R"({"Detail": {"code": 1}})")));
  EXPECT_EQ(survived_key(Json::array()), "");
}

void report_caught_at(const std::string& location) {
  isolation::PanicCapture capture = isolation::PanicCapture::make(location, "main", thread::this_thread_id(), "burst",
                                                                  std::make_shared<const error::Backtrace>());
  report_caught(std::move(capture).into_panicked());
}

TEST_F(Reports, ABurstOverfillsNeitherTheQueueNorTheRingCap) {
  WriterGate gate;
  WriterGate::close();
  report_caught_at("burst.cpp:0:1");
  ASSERT_TRUE(WriterGate::wait_for_writer());  // the first report is out of the queue, being written
  for (int i = 1; i < 40; ++i) report_caught_at("burst.cpp:" + std::to_string(i) + ":1");
  EXPECT_EQ(reports_left(), 1u + kReportQueueCapacity);  // the other 7 were dropped at once
  WriterGate::open();
  drain();
  EXPECT_EQ(reports_left(), 0u);
  // 33 reached the writer; the folder's cap let 32 through. Only the first 4 queued had rings.
  EXPECT_EQ(count_ending(reports(), ".json"), 32u);
  EXPECT_EQ(count_ending(reports(), ".rings.bin"), 4u);
}

TEST_F(Reports, TheDrainWarnsOnlyWhileAReportIsUnwritten) {
  auto lines = std::make_shared<logging::testing::CapturedLines>();
  logging::Subscriber::Builder builder;
  builder.with(std::make_unique<logging::JsonLinesLayer>(lines), logging::level_filter(logging::Level::Info));
  const auto subscriber = builder.build();
  const logging::ScopedDefault scoped(*subscriber);

  drain_reports_or_warn(std::chrono::steady_clock::now() - std::chrono::seconds(1));
  EXPECT_TRUE(lines->lines.empty());

  WriterGate gate;
  WriterGate::close();
  report_caught_at("drain.cpp:1:1");
  ASSERT_TRUE(WriterGate::wait_for_writer());
  // The writer is held until the gate opens after the drain: a drain that waited for it would never return.
  drain_reports_or_warn(std::chrono::steady_clock::now() - std::chrono::seconds(1));
  ASSERT_EQ(lines->lines.size(), 1u);
  EXPECT_THAT(lines->lines[0], HasSubstr(std::string(kDrainWarning)));
  EXPECT_THAT(lines->lines[0], HasSubstr("\"target\":\"vey_common::panic_hook\""));
}

TEST_F(Reports, ReportsCarryTheContextOfTheMomentTheyWereQueued) {
  report_context().adapter.set("lavapipe");
  WriterGate gate;
  WriterGate::close();
  report_caught_at("context.cpp:1:1");
  ASSERT_TRUE(WriterGate::wait_for_writer());
  report_context().adapter.set("a later adapter");
  report_caught_at("context.cpp:2:1");
  report_context().adapter.set("lavapipe");
  WriterGate::open();
  drain();
  std::vector<Json> contexts;
  for (const Json& v : written()) contexts.push_back(v["context"]);
  EXPECT_THAT(contexts, ::testing::UnorderedElementsAre(
                            Json::parse(R"({"Taken": {"adapter": "lavapipe", "session": null, "settings": null}})"),
                            Json::parse(
                                R"({"Taken": {"adapter": "a later adapter", "session": null, "settings": null}})")));
}

}  // namespace
}  // namespace vey_common::panic_hook
