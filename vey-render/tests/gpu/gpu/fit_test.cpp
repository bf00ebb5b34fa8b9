// Fitting the renderer's first resources under the memory line: one RenderScale level lower per
// refusal, down to level 0. The renderer here is the render targets alone, the largest of the
// renderer's first resources, sized by the same RenderScale level.
#include "vey-render/src/gpu/fit.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/logging/subscriber.hpp"
#include "vey-common/tests/logging/capture.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/src/pass/targets.hpp"
#include "vey-render/tests/support/gpu_test.hpp"

namespace vey_render::gpu {
namespace {

using quality::Knob;
using quality::Level;

// This is 256 MiB. The tests add it to the recommended size they fake, so the line itself lands on
// a round figure: kBelowTheLine + 20,000,000 puts it at 20,000,000 bytes.
constexpr std::uint64_t kBelowTheLine = 268'435'456;  // the line's margin under the recommended size

class Fit : public vk::test::GpuTest {
 protected:
  // The targets of a 1280 × 720 window at the attempt's RenderScale level.
  [[nodiscard]] auto fit(const memory::Memory& memory, const quality::RenderSettings& settings) {
    return fit_renderer(
        *device_, memory, settings, vk::TextureFormat::Bgra8UnormSrgb,
        [](const pass::ContextView& context, std::vector<pipeline::PipelineJob>&) {
          // The level is read from the attempt's own context, not from the `settings` given to
          // `fit`. Captured settings would make the same size on each attempt, and stepping down
          // would free nothing.
          return pass::Targets::make(context, {1280, 720}, context.settings.quality[Knob::RenderScale].value);
        });
  }
  [[nodiscard]] std::vector<nlohmann::json> warnings() const {
    std::vector<nlohmann::json> out;
    // Lines pile up from the fixture's construction on and are not cleared here, so a test sees
    // each warning so far. A malformed line makes `parse` throw, which fails the test.
    for (const auto& line : lines_->lines) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  // Shared, because the layer writes the lines while the tests read them.
  std::shared_ptr<vey_common::logging::testing::CapturedLines> lines_ =
      std::make_shared<vey_common::logging::testing::CapturedLines>();
  std::unique_ptr<vey_common::logging::Subscriber> subscriber_ =
      vey_common::logging::Subscriber::Builder()
          .with(std::make_unique<vey_common::logging::JsonLinesLayer>(lines_),
                vey_common::logging::level_filter(vey_common::logging::Level::Warn))
          .build();
  // Declared last so that it is destroyed first: the default goes away while the subscriber it
  // refers to still exists.
  vey_common::logging::ScopedDefault scoped_{*subscriber_};
};

quality::Quality at_scale(std::uint8_t level) {
  auto q = quality::Quality::highest();
  q[Knob::RenderScale] = Level{level};
  return q;
}

TEST_F(Fit, FittingOnlyAtLevelFiveStepsDownThreeTimes) {
  // The 4-sample scene target is the largest: 1040 × 585 × 32 bytes = 19,468,800 at level 5,
  // 1120 × 630 × 32 = 22,579,200 at level 6. A line 20,000,000 bytes above nothing admits level 5.
  vk::testing::fake_memory_figures(*device_, vk::MemoryFigures{kBelowTheLine + 20'000'000, 0});
  const auto memory = memory::Memory::of(*device_);
  auto settings = quality::RenderSettings::defaults();
  // A knob set by hand, so that the comparison below also covers a setting the steps must leave
  // alone.
  settings.quality[Knob::Ribbons] = Level{1};
  const auto fitted = fit(memory, settings);
  ASSERT_TRUE(fitted) << vey_common::error::debug_text(fitted.error());
  EXPECT_EQ(fitted->renderer.level, 5u);
  auto expected = settings.quality;
  expected[Knob::RenderScale] = Level{5};
  EXPECT_EQ(fitted->settings.quality, expected) << "only RenderScale moves";
  const auto events = warnings();
  ASSERT_EQ(events.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    auto ceiling = settings.quality;
    // Each warning names the level to be tried next, not the one refused: refusals at 8, 7 and 6
    // log 7, 6 and 5.
    ceiling[Knob::RenderScale] = Level{static_cast<std::uint8_t>(7 - i)};
    EXPECT_EQ(events[i]["target"], "vey_render::gpu");
    EXPECT_EQ(events[i]["fields"]["message"], "the renderer's first resources didn't fit: one memory step down");
    EXPECT_EQ(events[i]["fields"]["ceiling"], vey_common::error::debug_text(ceiling));
  }
  EXPECT_NE(events[0]["fields"]["ceiling"].get<std::string>().find("RenderScale: Level(7)"), std::string::npos)
      << events[0]["fields"]["ceiling"];
  // The sum is 38,941,760 bytes, well over the 20,000,000 line, so the largest single target
  // decides the fit here, not the total. The last two terms are half-size targets, with 585 / 2
  // rounded up to 293.
  EXPECT_EQ(memory.counted(memory::Subsystem::Targets),
            19'468'800u + 1040u * 585 * 16 + 1040u * 585 * 8 + 1040u * 585 * 4 + 520u * 293 * 8 + 520u * 293 * 8)
      << "only the fitted attempt's targets stay counted";
}

TEST_F(Fit, NoFitAtLevelZeroIsTheLastRefusal) {
  // 1000 bytes are too few even for level 0's scene target of 7,372,800 bytes, so each level is
  // refused.
  vk::testing::fake_memory_figures(*device_, vk::MemoryFigures{kBelowTheLine + 1000, 0});
  const auto memory = memory::Memory::of(*device_);
  auto settings = quality::RenderSettings::defaults();
  settings.quality = at_scale(12);  // a preset's level above the highest counts as 8
  const auto fitted = fit(memory, settings);
  ASSERT_FALSE(fitted);
  // Level 0's scene target: 640 × 360, four samples of 8 bytes.
  EXPECT_EQ(fitted.error(),
            FitFailure(fit_failure::OverBudget{{memory::Subsystem::Targets, quality::Bytes{640u * 360 * 32}}}));
  // Nine attempts, levels 8 to 0, give eight warnings: the refusal at level 0 has no step left and
  // becomes the returned error.
  EXPECT_EQ(warnings().size(), 8u) << "eight steps from the clamped ceiling";
  EXPECT_EQ(memory.total(), 0u);
}

TEST_F(Fit, ADriverOutOfMemoryIsCaughtByTheFitsScope) {
  const auto memory = memory::Memory::of(*device_);
  auto settings = quality::RenderSettings::defaults();
  settings.quality = at_scale(2);
  vk::testing::fail_allocations_after(*device_, 0);
  const auto fitted = fit(memory, settings);
  // Reset before the asserts, since a failing ASSERT leaves the test at once and would skip it.
  vk::testing::fail_allocations_after(*device_, -1);
  ASSERT_FALSE(fitted);
  ASSERT_TRUE(std::holds_alternative<fit_failure::Gpu>(fitted.error()));
  const auto& failure = std::get<fit_failure::Gpu>(fitted.error()).failure;
  ASSERT_TRUE(std::holds_alternative<OutOfMemory>(failure)) << vey_common::error::debug_text(failure);
  EXPECT_FALSE(std::get<OutOfMemory>(failure).source.empty());
  // Steps from 2 to 1 and from 1 to 0; the third failure is the one returned.
  EXPECT_EQ(warnings().size(), 2u);
  EXPECT_TRUE(uncaptured_.empty()) << "nothing reaches the uncaptured-error handler";
}

}  // namespace
}  // namespace vey_render::gpu
