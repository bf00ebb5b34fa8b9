#include "vey-render/src/markers/markers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/logging/subscriber.hpp"

namespace vey_render::markers {
namespace {

TEST(MarkersTest, OnlyTheSingleByteOneSwitchesGroupsOn) {
  EXPECT_TRUE(switches_on("1"));
  for (const char* value : {"true", "01", "1 ", " 1", "", "0", "yes"}) EXPECT_FALSE(switches_on(value)) << value;
  EXPECT_FALSE(switches_on(std::nullopt));
}

class Lines final : public vey_common::logging::LineWriter {
 public:
  void write(std::string_view line) override {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

// Each test case runs in a process of its own, so this is the process's first question.
TEST(MarkersTest, TheVariableIsReadOnceAndOnLogsOneInfo) {
  auto lines = std::make_shared<Lines>();
  auto subscriber = vey_common::logging::Subscriber::Builder()
                        .with(std::make_unique<vey_common::logging::JsonLinesLayer>(lines),
                              vey_common::logging::level_filter(vey_common::logging::Level::Info))
                        .build();
  vey_common::logging::ScopedDefault scoped(*subscriber);
  ::setenv("VEY_GPU_MARKERS", "1", 1);
  EXPECT_TRUE(on());
  ::setenv("VEY_GPU_MARKERS", "0", 1);
  EXPECT_TRUE(on()) << "kept for the life of the process";
  ASSERT_EQ(lines->lines.size(), 1u);
  const auto event = nlohmann::json::parse(lines->lines[0]);
  EXPECT_EQ(event["level"], "INFO");
  EXPECT_EQ(event["fields"]["message"], kMarkersOn);
}

}  // namespace
}  // namespace vey_render::markers
