// The sun's black-body tint against an independent numpy model of its definition, at its white
// point and at both clamps.
#include "vey-render/src/colour/tint.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_render::colour {
namespace {

TEST(SunTint, MatchesTheNumpyModelOverTheRangeAndBeyondBothClamps) {
  const std::vector<float> kelvins{500, 1000, 1500, 2700, 4150, 5000, 5800, 6500, 9000, 15000, 40000, 1e6f};
  std::string command = "/usr/bin/python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") +
                        "/vey-render/tests/python/sun_tint.py";
  for (const float k : kelvins) command += " " + std::to_string(k);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  for (const float k : kelvins) {
    double want[3];
    ASSERT_EQ(std::fscanf(pipe.get(), "%lf %lf %lf", &want[0], &want[1], &want[2]), 3) << k;
    const auto tint = sun_tint(k);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(tint[c], want[c], 1e-6 + want[c] * 1e-6) << k << " K, channel " << c;
  }
}

TEST(SunTint, IsWhiteAt5800KelvinAndClampedOutside1000To40000) {
  EXPECT_EQ(sun_tint(5800.0f), (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(sun_tint(200.0f), sun_tint(1000.0f));
  EXPECT_EQ(sun_tint(1e6f), sun_tint(40000.0f));
  EXPECT_NE(sun_tint(1000.0f), sun_tint(1001.0f));
  // Cool suns are red, hot ones blue.
  EXPECT_GT(sun_tint(1000.0f)[0], sun_tint(1000.0f)[2]);
  EXPECT_LT(sun_tint(40000.0f)[0], sun_tint(40000.0f)[2]);
}

}  // namespace
}  // namespace vey_render::colour
