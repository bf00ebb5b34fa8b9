// One memory step below a quality: the render scale alone goes down, and stops at 0.
#include "vey-render/src/gpu/step_down.hpp"

#include <gtest/gtest.h>

namespace vey_render::gpu {
namespace {

using quality::Knob;
using quality::Level;
using quality::Quality;

TEST(StepDown, LowersTheRenderScaleAloneAndNothingIsBelowZero) {
  Quality q = Quality::highest();
  q[Knob::RenderScale] = Level{3};
  q[Knob::Anisotropy] = Level{1};
  Quality expected = q;
  expected[Knob::RenderScale] = Level{2};
  EXPECT_EQ(step_down(q), expected);

  q[Knob::RenderScale] = Level{0};
  EXPECT_EQ(step_down(q), std::nullopt);

  // Above the knob's highest level (a ceiling read from a file): still one below what was given.
  q[Knob::RenderScale] = Level{255};
  EXPECT_EQ(step_down(q).value()[Knob::RenderScale], Level{254});
}

}  // namespace
}  // namespace vey_render::gpu
