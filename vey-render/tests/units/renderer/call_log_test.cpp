// The passes' call log: calls in order with their figures, and only the most recent ones kept.
#include "vey-render/src/pass/call_log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vey_render::renderer {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(CallLogTest, KeepsTheCallsInOrderWithTheirFigures) {
  pass::CallLog log;
  EXPECT_THAT(log.calls(), IsEmpty());
  log.note("prepare", 3);
  log.note("upload");
  EXPECT_THAT(log.calls(), ElementsAre(pass::Call{"prepare", 3}, pass::Call{"upload", 0}));
  log.clear();
  EXPECT_THAT(log.names(), IsEmpty());
}

TEST(CallLogTest, ALongRunKeepsOnlyTheMostRecentCalls) {
  pass::CallLog log;
  for (std::uint64_t i = 0; i < pass::CallLog::kCapacity + 5; ++i) log.note("frame", i);
  const auto calls = log.calls();
  ASSERT_EQ(calls.size(), pass::CallLog::kCapacity);
  EXPECT_EQ(calls.front(), (pass::Call{"frame", 5}));
  EXPECT_EQ(calls.back(), (pass::Call{"frame", pass::CallLog::kCapacity + 4}));
}

}  // namespace
}  // namespace vey_render::renderer
