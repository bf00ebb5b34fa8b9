#include "vey-render/src/markers/markers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

#include "vey-common/tests/helpers/environment_variable.hpp"
#include "vey-common/tests/logging/capture.hpp"

namespace vey_render::markers {
namespace {

TEST(MarkersTest, OnlyTheSingleByteOneSwitchesGroupsOn) {
  EXPECT_TRUE(switches_on("1"));
  for (const char* value : {"true", "01", "1 ", " 1", "", "0", "yes"}) EXPECT_FALSE(switches_on(value)) << value;
  EXPECT_FALSE(switches_on(std::nullopt));
}

// No other test of this program records GPU work, so in a whole run as in a run of its own this is
// the process's first question.
TEST(MarkersTest, TheVariableIsReadOnceAndOnLogsOneInfo) {
  const vey_common::logging::testing::CapturedOnThisThread captured(vey_common::logging::Level::Info);
  const vey_common::testing::EnvironmentVariable markers("VEY_GPU_MARKERS", "1");
  EXPECT_TRUE(on());
  markers.set("0");
  EXPECT_TRUE(on()) << "kept for the life of the process";
  ASSERT_EQ(captured.lines().size(), 1u);
  const auto event = nlohmann::json::parse(captured.lines()[0]);
  EXPECT_EQ(event["level"], "INFO");
  EXPECT_EQ(event["fields"]["message"], kMarkersOn);
}

}  // namespace
}  // namespace vey_render::markers
