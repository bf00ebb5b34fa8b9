/*
 * Drives the logging macros end to end. An event or span goes to the subscriber that a
 * ScopedDefault has made current, passes each layer's own filter, and JsonLinesLayer turns it into
 * a line that a capture object stores for the test to read. The time is the part of a line that
 * can't be known beforehand, so whole-line comparisons go through without_timestamp first. The
 * callsite test swaps in a layer of its own, and the float test calls the text writer directly,
 * with no subscriber.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "vey-common/src/logging/bridge.hpp"
#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/logging/json_text.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/tests/logging/capture.hpp"

namespace vey_common::logging {
namespace {

// The expected lines below repeat this string as their "target", so the two must change together.
VEY_LOG_TARGET("vey_common::logging_test");

using testing::CapturedLines;
using testing::without_timestamp;

// Member order matters: subscriber is built from lines, and scoped refers to subscriber.
// Destruction runs in reverse, so the scope ends while its subscriber still exists.
struct Fixture {
  std::shared_ptr<CapturedLines> lines = std::make_shared<CapturedLines>();
  std::unique_ptr<Subscriber> subscriber =
      Subscriber::Builder().with(std::make_unique<JsonLinesLayer>(lines), level_filter(Level::Info)).build();
  ScopedDefault scoped{*subscriber};
};

TEST(JsonLines, EventLineHasTheLayoutOfTheRunLog) {
  Fixture f;
  VEY_INFO("the locks were taken after a wait", "waited"_f = "2.5s", "count"_f = 3u, "delta"_f = -4,
           "ok"_f = true);
  VEY_WARN("quote \" and \\ and \n");
  ASSERT_EQ(f.lines->lines.size(), 2u);
  // The other comparisons replace the time, so its shape, with six fractional digits, is checked
  // here. The dot in the pattern doesn't match a newline, so the match also shows that the line's
  // only newline is its last character.
  EXPECT_TRUE(std::regex_match(f.lines->lines[0],
                               std::regex(R"(\{"timestamp":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z",.*\}\n)")))
      << f.lines->lines[0];
  EXPECT_EQ(without_timestamp(f.lines->lines[0]),
            "{\"timestamp\":\"T\",\"level\":\"INFO\",\"fields\":{\"message\":\"the locks were taken after a "
            "wait\",\"waited\":\"2.5s\",\"count\":3,\"delta\":-4,\"ok\":true},\"target\":\"vey_common::logging_"
            "test\"}\n");
  EXPECT_EQ(without_timestamp(f.lines->lines[1]),
            "{\"timestamp\":\"T\",\"level\":\"WARN\",\"fields\":{\"message\":\"quote \\\" and \\\\ and "
            "\\n\"},\"target\":\"vey_common::logging_test\"}\n");
}

TEST(JsonLines, FilteredLevelsNeitherWriteNorEvaluateTheirFields) {
  Fixture f;
  int evaluated = 0;
  // Counts how often a field expression runs. Of the three events only the error passes the Info
  // filter, so the count must end at 1: the level is tested before the fields are evaluated.
  const auto costly = [&evaluated] { return ++evaluated; };
  VEY_DEBUG("not wanted", "n"_f = costly());
  VEY_TRACE("not wanted either", "n"_f = costly());
  VEY_ERROR("wanted", "n"_f = costly());
  EXPECT_EQ(evaluated, 1);
  ASSERT_EQ(f.lines->lines.size(), 1u);
  EXPECT_NE(f.lines->lines[0].find("\"level\":\"ERROR\""), std::string::npos);
}

TEST(JsonLines, SpansShowTheInnermostAndTheChainOutermostFirst) {
  Fixture f;
  // The fields are given as zeta, alpha but expected as alpha, zeta: they are written sorted by
  // key, with the span's name after them.
  Span outer = VEY_SPAN(Level::Info, "session", "zeta"_f = 1, "alpha"_f = "a");
  auto in_outer = outer.enter();
  Span hidden = VEY_SPAN(Level::Debug, "debug-only", "x"_f = 1);  // below the layer's filter
  auto in_hidden = hidden.enter();
  // A field declared as empty is left out of the line until a value is recorded for it.
  Span inner = VEY_SPAN(Level::Warn, "frame", "index"_f = 7, "late"_f = empty);
  auto in_inner = inner.enter();
  VEY_INFO("inside");
  // Recording replaces index, fills in late, and drops "unknown", which the span did not declare.
  inner.record("late"_f = false, "index"_f = 8, "unknown"_f = 1);
  VEY_INFO("after record");
  ASSERT_EQ(f.lines->lines.size(), 2u);
  const std::string spans =
      ",\"target\":\"vey_common::logging_test\",\"span\":{\"index\":7,\"name\":\"frame\"},\"spans\":[{\"alpha\":"
      "\"a\",\"zeta\":1,\"name\":\"session\"},{\"index\":7,\"name\":\"frame\"}]}\n";
  EXPECT_EQ(without_timestamp(f.lines->lines[0]),
            "{\"timestamp\":\"T\",\"level\":\"INFO\",\"fields\":{\"message\":\"inside\"}" + spans);
  EXPECT_NE(f.lines->lines[1].find("\"span\":{\"index\":8,\"late\":false,\"name\":\"frame\"}"), std::string::npos)
      << f.lines->lines[1];
}

TEST(JsonLines, LeavingSpansRemovesThemFromLaterEvents) {
  Fixture f;
  {
    Span span = VEY_SPAN(Level::Info, "scoped");
    auto inside = span.enter();
    VEY_INFO("in");
  }
  VEY_INFO("out");
  ASSERT_EQ(f.lines->lines.size(), 2u);
  EXPECT_NE(f.lines->lines[0].find("\"spans\":[{\"name\":\"scoped\"}]"), std::string::npos);
  // The bare word covers both the "span" and "spans" keys. It works because neither the message
  // nor the target contains it.
  EXPECT_EQ(f.lines->lines[1].find("span"), std::string::npos);
}

TEST(JsonLines, ValuesOfEveryKind) {
  Fixture f;
  const u128 big = ~static_cast<u128>(0);
  // The shift is done unsigned, and the cast then gives the lowest i128, -2^127.
  const i128 small = static_cast<i128>(static_cast<u128>(1) << 127);
  const nlohmann::json error = {{"kind", "NotFound"}, {"code", 2}};
  VEY_INFO("kinds", "u128"_f = big, "i128"_f = small, "nan"_f = std::nan(""), "inf"_f = -INFINITY,
           "zero"_f = -0.0, "tenth"_f = 0.1f, "error"_f = error, "path"_f = std::filesystem::path("/a/b"),
           "bad"_f = std::string_view("a\xff" "b\x01"));
  ASSERT_EQ(f.lines->lines.size(), 1u);
  const auto parsed = nlohmann::json::parse(f.lines->lines[0]);
  const auto& fields = parsed["fields"];
  // Both wide integers are looked for in the raw line, because the JSON parser would turn numbers
  // beyond 64 bits into doubles and lose digits.
  EXPECT_NE(f.lines->lines[0].find("\"u128\":340282366920938463463374607431768211455,"), std::string::npos);
  EXPECT_NE(f.lines->lines[0].find("\"i128\":-170141183460469231731687303715884105728,"), std::string::npos);
  EXPECT_EQ(fields["nan"], "nan:7ff8000000000000");
  EXPECT_EQ(fields["inf"], "-inf");
  // -0.0 compares equal to 0.0, so only the sign bit shows that the minus survived.
  EXPECT_TRUE(std::signbit(fields["zero"].get<double>()));
  EXPECT_EQ(fields["tenth"].get<double>(), static_cast<double>(0.1f));
  // A JSON value given as a field arrives as a string holding its compact text, not as a nested
  // object.
  EXPECT_EQ(fields["error"], "{\"code\":2,\"kind\":\"NotFound\"}");
  EXPECT_EQ(fields["path"], "/a/b");
  // The byte 0xff is not valid UTF-8 and becomes U+FFFD, the bytes EF BF BD. The literal is split
  // before the b because b would otherwise be read as another hex digit.
  EXPECT_EQ(fields["bad"], "a\xEF\xBF\xBD" "b\x01");
  EXPECT_NE(f.lines->lines[0].find("\\u0001"), std::string::npos);
}

TEST(JsonLines, PerLayerFiltersAreIndependent) {
  auto infos = std::make_shared<CapturedLines>();
  auto everything = std::make_shared<CapturedLines>();
  auto subscriber = Subscriber::Builder()
                        .with(std::make_unique<JsonLinesLayer>(infos), level_filter(Level::Info))
                        .with(std::make_unique<JsonLinesLayer>(everything), level_filter(Level::Trace))
                        .build();
  ScopedDefault scoped(*subscriber);
  Span debug_span = VEY_SPAN(Level::Debug, "fine");
  auto inside = debug_span.enter();
  VEY_DEBUG("detail");
  VEY_INFO("summary");
  ASSERT_EQ(infos->lines.size(), 1u);
  // The event was logged inside the debug span, but a layer doesn't show a span that its own
  // filter rejects.
  EXPECT_EQ(infos->lines[0].find("span"), std::string::npos);
  ASSERT_EQ(everything->lines.size(), 2u);
  EXPECT_NE(everything->lines[1].find("\"span\":{\"name\":\"fine\"}"), std::string::npos);
}

TEST(JsonLines, BridgedRecordsShowTheirOwnTarget) {
  Fixture f;
  (void)install_bridge();
  // The bridge is in place after the call above, so a repeated install returns false.
  EXPECT_FALSE(install_bridge());
  plain_log(Level::Warn, "sdl::video", "a plain message");
  plain_log(Level::Debug, "sdl::video", "filtered");
  ASSERT_EQ(f.lines->lines.size(), 1u);
  EXPECT_EQ(without_timestamp(f.lines->lines[0]),
            "{\"timestamp\":\"T\",\"level\":\"WARN\",\"fields\":{\"message\":\"a plain "
            "message\"},\"target\":\"sdl::video\"}\n");
}

// Fields recorded on one thread while another thread's events write the span into lines: every
// line carries one whole value that was recorded, and the last line the last value.
TEST(JsonLines, ASpanRecordedWhileAnotherThreadLogsUnderItGivesWholeValues) {
  auto lines = std::make_shared<testing::LockedCapturedLines>();
  auto subscriber =
      Subscriber::Builder().with(std::make_unique<JsonLinesLayer>(lines), level_filter(Level::Info)).build();
  ScopedDefault scoped(*subscriber);
  // The values differ in length and letter, so a mixture, such as some r's followed by an s, would
  // equal none of them.
  const std::vector<std::string> states = {"q", std::string(60, 'r'), "", std::string(7, 's')};
  Span job = VEY_SPAN(Level::Info, "job", "state"_f = "queued");
  auto in_job = job.enter();
  std::atomic<bool> done = false;
  std::thread recording([&] {
    ScopedDefault scoped_there(*subscriber);
    for (int i = 0; i < 2000; ++i) job.record("state"_f = states[i % states.size()]);
    done.store(true);
  });
  while (!done.load()) VEY_INFO("tick");
  recording.join();
  VEY_INFO("last");
  const std::vector<std::string> written = lines->lines();
  ASSERT_FALSE(written.empty());
  // Declared outside the loop so that the last line's value is still there for the final check.
  std::string state;
  for (const std::string& line : written) {
    const auto parsed = nlohmann::json::parse(line);
    ASSERT_EQ(parsed["spans"].size(), 1u) << line;
    // The line writes the same span twice, as the innermost and as the whole chain. Equality shows
    // that no record landed between the two.
    ASSERT_EQ(parsed["span"], parsed["spans"][0]) << line;
    state = parsed["span"]["state"].get<std::string>();
    EXPECT_TRUE(state == "queued" || std::ranges::find(states, state) != states.end()) << line;
  }
  // The last round has i = 1999, and 1999 % 4 = 3, so the seven s's must be in the line logged
  // after the join.
  EXPECT_EQ(state, states[1999 % states.size()]);
}

TEST(Callsites, EventNamesCarryTheFileAndLineAndTheIdIsStable) {
  struct Names final : Layer {
    void on_register(const Callsite& callsite) override { names.emplace_back(callsite.metadata().name); }
    void on_event(const Event& event, unsigned) override { ids.push_back(event.callsite.id()); }
    std::vector<std::string> names;
    std::vector<std::uint64_t> ids;
  };
  auto layer = std::make_unique<Names>();
  // Taken before the layer is moved into the subscriber, which then owns it; the reference is good
  // only while the subscriber lives.
  Names& seen = *layer;
  auto subscriber = Subscriber::Builder().with(std::move(layer), nullptr).build();
  ScopedDefault scoped(*subscriber);
  for (int i = 0; i < 3; ++i) {
    // The name check below finds this line as its own line number minus 3, so adding or removing a
    // line between the two breaks it.
    VEY_INFO("loop");  // registered once, same id every time
  }
  ASSERT_EQ(seen.names.size(), 1u);
  EXPECT_EQ(seen.names[0], "event vey-common/tests/logging/logging_test.cpp:" + std::to_string(__LINE__ - 3));
  ASSERT_EQ(seen.ids.size(), 3u);
  EXPECT_EQ(seen.ids[0], seen.ids[2]);
}

// JSON has no NaN or infinity, so these become strings. A NaN carries its 16 hex digits of bits,
// which keeps sign and payload: the three NaNs here give three different texts.
TEST(JsonText, FloatsFollowTheLosslessRule) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {std::bit_cast<double>(0x7ff8000000000000ULL), "\"nan:7ff8000000000000\""},
      {std::bit_cast<double>(0xfff8000000000000ULL), "\"nan:fff8000000000000\""},
      {std::bit_cast<double>(0x7ff0000000000001ULL), "\"nan:7ff0000000000001\""},
      {INFINITY, "\"inf\""},
      {1.5, "1.5"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_float(out, c.value);
    EXPECT_EQ(out, c.text);
  }
}

}  // namespace
}  // namespace vey_common::logging
