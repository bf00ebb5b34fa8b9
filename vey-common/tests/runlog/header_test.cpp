/*
 * Checks the header that opens a run log, in both directions: how it is written as JSON, how it
 * names the log file, and which texts the reader takes back. Most checks build on one fixed sample
 * whose time has both seconds and nanoseconds, so each part can be seen in the output. Written and
 * read forms meet at the end, where a header goes out through the JSON writer and returns through
 * the reader.
 */
#include <gtest/gtest.h>

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/runlog/header.hpp"

namespace vey_common::runlog {
namespace {

// The values are given as build id, role, os, pid and start time, which is also the order the
// reader expects in the array form.
RunHeader sample(Role role) {
  return RunHeader{"abcdef012345", std::move(role), "macos", 42,
                   std::chrono::system_clock::time_point(std::chrono::seconds(7) + std::chrono::nanoseconds(5))};
}

TEST(RunHeader, JsonFormListsMembersInKeyOrder) {
  EXPECT_EQ(error::compact(error::json(sample(role::Client{}))),
            R"({"build_id":"abcdef012345","os":"macos","pid":42,"role":"Client",)"
            R"("started":{"nanos_since_epoch":5,"secs_since_epoch":7}})");
  // A role that carries a name becomes an object with one key, while a plain role such as Client
  // is just a string.
  EXPECT_EQ(error::compact(error::json(sample(role::Tool{"pack"}))).find(R"("role":{"Tool":"pack"})") !=
                std::string::npos,
            true);
  const RunHeader here = RunHeader::this_run(role::Client{});
  EXPECT_EQ(here.os, "linux");
  EXPECT_EQ(here.pid, static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(here.build_id.size(), 12u);
}

TEST(RunHeader, LogNames) {
  // The time is in UTC with dashes for colons, and the nanoseconds are padded to nine digits so
  // that names sort by time.
  EXPECT_EQ(sample(role::Client{}).log_name(), "1970-01-01T00-00-07-000000005Z-42.jsonl");
  RunHeader early = sample(role::Client{});
  // Times before 1970 are clamped to the epoch in the name.
  early.started = std::chrono::system_clock::time_point(std::chrono::seconds(-100));
  EXPECT_EQ(early.log_name(), "1970-01-01T00-00-00-000000000Z-42.jsonl");
}

TEST(RunHeader, ReaderAcceptsAnyOrderAndTheArrayForm) {
  // Key order is free and unknown keys are ignored, but doubled or missing members are refused, as
  // are arrays of the wrong length. The numbers probe the limits: 4294967296 is one more than 32
  // bits hold, and 1000000000 nanoseconds would be a whole second.
  const struct {
    const char* text;
    bool read;
  } cases[] = {
      {R"({"build_id":"b","os":"macos","pid":42,"role":"Client","started":{"nanos_since_epoch":5,"secs_since_epoch":7}})", true},
      {R"({"started":{"secs_since_epoch":7,"nanos_since_epoch":5},"pid":42,"role":"Core","os":"x","build_id":"b","extra":[1]})", true},
      {R"(["b",{"Tool":"t"},"macos",42,{"secs_since_epoch":7,"nanos_since_epoch":5}])", true},
      {R"(["b","Spoke","macos",42,[7,5]])", true},
      {R"({"build_id":"b","build_id":"c","os":"macos","pid":42,"role":"Client","started":[7,5]})", false},
      {R"({"os":"macos","pid":42,"role":"Client","started":[7,5]})", false},
      {R"(["b","Client","macos",42])", false},
      {R"(["b","Client","macos",42,[7,5],1])", false},
      {R"({"build_id":"b","os":"macos","pid":42,"role":"Boss","started":[7,5]})", false},
      {R"({"build_id":"b","os":"macos","pid":-1,"role":"Client","started":[7,5]})", false},
      {R"({"build_id":"b","os":"macos","pid":4294967296,"role":"Client","started":[7,5]})", false},
      {R"({"build_id":"b","os":"macos","pid":1,"role":"Client","started":[7,1000000000]})", false},
      {R"({"build_id":"b","os":"macos","pid":1,"role":"Client","started":[18446744073709551615,0]})", false},
      {R"("RunHeader { build_id: \"b\" }")", false},
      {R"({"build_id":"b")", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_header(c.text).has_value(), c.read) << c.text;
  const auto back = read_header(error::compact(error::json(sample(role::Tool{"pack"}))));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(std::get<role::Tool>(back->role).name, "pack");
  EXPECT_EQ(back->started, sample(role::Client{}).started);
  EXPECT_EQ(back->pid, 42u);
}

}  // namespace
}  // namespace vey_common::runlog
