// The switch that turns off the GPU layer's validation of indirect calls: only the exact text "1".
#include "vey-render/src/gpu/indirect_validation.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/logging/subscriber.hpp"
#include "vey-common/tests/logging/capture.hpp"

namespace vey_render::gpu {
namespace {

// Runs the switch over a table of values and captures what it logs at level Info. Validation goes
// off for "1" alone: an unset variable, an empty one, and near misses such as "01" or "1 " with a
// trailing space leave it on. Switching it off must write exactly one line; leaving it on must
// write none.
TEST(IndirectValidation, OnlyExactlyOneTurnsItOffAndSaysSoOnce) {
  const struct {
    const char* value;
    bool on;
  } cases[] = {{"1", false}, {nullptr, true}, {"", true}, {"true", true}, {"01", true}, {"1 ", true}, {"0", true}};
  for (const auto& c : cases) {
    // Each case gets its own capture, so the line counts do not add up across cases.
    auto lines = std::make_shared<vey_common::logging::testing::CapturedLines>();
    auto subscriber = vey_common::logging::Subscriber::Builder()
                          .with(std::make_unique<vey_common::logging::JsonLinesLayer>(lines),
                                vey_common::logging::level_filter(vey_common::logging::Level::Info))
                          .build();
    vey_common::logging::ScopedDefault scoped{*subscriber};
    const std::string shown = c.value ? std::string("\"") + c.value + "\"" : "unset";
    EXPECT_EQ(indirect_validation(c.value), c.on) << shown;
    // This must be an ASSERT: the code below reads lines[0], which does not exist if nothing was
    // logged.
    ASSERT_EQ(lines->lines.size(), c.on ? 0u : 1u) << shown;
    if (c.on) continue;
    const auto event = nlohmann::json::parse(lines->lines[0]);
    EXPECT_EQ(event["level"], "INFO");
    EXPECT_EQ(event["target"], "vey_render::gpu");
    EXPECT_EQ(event["fields"]["message"], "the GPU layer's validation of indirect calls is off");
    EXPECT_EQ(event["fields"]["variable"], "VEY_NO_INDIRECT_VALIDATION");
  }
}

}  // namespace
}  // namespace vey_render::gpu
