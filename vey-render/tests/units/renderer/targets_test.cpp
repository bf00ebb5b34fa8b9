// Target sizes from the window size and the RenderScale level, against hand-computed cases and a
// numpy float32 model of every width up to 4096 at every level.
#include "vey-render/src/pass/targets.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_render::renderer {
namespace {

TEST(TargetSize, WorkedExamples) {
  struct Case {
    pass::Size window;
    std::uint32_t level;
    pass::Size size;
    pass::Size half;
  };
  // At level 0 a side is halved and 500.5 goes up, so 1001 gives 501, whose half is 251. Zero
  // sides become 1, so no target is empty. The largest 32-bit width must come through level 8
  // exactly, which a float32 cannot hold, and its half must round up without wrapping in 32 bits.
  const Case cases[] = {
      {{1, 1}, 0, {1, 1}, {1, 1}},
      {{0, 720}, 8, {1, 720}, {1, 360}},
      {{1001, 0}, 8, {1001, 1}, {501, 1}},
      {{1001, 1001}, 0, {501, 501}, {251, 251}},
      {{1280, 720}, 12, {1280, 720}, {640, 360}},  // levels above 8 scale as 8
      {{std::numeric_limits<std::uint32_t>::max(), 3}, 8, {std::numeric_limits<std::uint32_t>::max(), 3}, {2147483648u, 2}},
  };
  for (const auto& c : cases) {
    const pass::Size size = pass::target_size(c.window, c.level);
    EXPECT_EQ(size, c.size) << c.window.width << "x" << c.window.height << " level " << c.level;
    EXPECT_EQ(pass::half_of(size), c.half) << c.window.width << "x" << c.window.height << " level " << c.level;
  }
}

TEST(TargetSize, EveryWidthUpTo4096AtEveryLevelMatchesTheFloat32Model) {
  const std::string command =
      "python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") + "/vey-render/tests/python/target_sizes.py";
  // The deleter closes the pipe on every way out, including the early return of a failed ASSERT in
  // the loop.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  unsigned width = 0, level = 0, size = 0, half = 0;
  int checked = 0;
  // Each line carries width, level, size and half. The loop ends at the end of the output or at
  // the first line that does not parse.
  while (std::fscanf(pipe.get(), "%u %u %u %u", &width, &level, &size, &half) == 4) {
    const pass::Size got = pass::target_size({width, width}, level);
    ASSERT_EQ(got.width, size) << "width " << width << " level " << level;
    ASSERT_EQ(pass::half_of(got).width, half) << "width " << width << " level " << level;
    ++checked;
  }
  // Without this count a script that failed to start, or stopped early, would pass with few or no
  // comparisons. The full run is 4097 × 9 = 36873 lines.
  EXPECT_EQ(checked, 4097 * 9);
}

}  // namespace
}  // namespace vey_render::renderer
