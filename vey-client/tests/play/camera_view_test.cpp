// The camera view that the play root hands the link after a drawn frame: the octahedral direction
// and the pixel count against a float32 model in Python written from their definitions, ties to
// even, and the poses that send no camera.
#include "vey-client/src/play/camera_view.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-common/tests/scratch_folder.hpp"

namespace vey_client::play {
namespace {

using vey_shader_common::vec3;
using vey_shader_common::vec4;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::uint32_t w(float x) { return std::bit_cast<std::uint32_t>(x); }

class Cases {
 public:
  void octa(vec3 d) {
    const auto form = octahedral(d);
    add("octa", {w(d.x), w(d.y), w(d.z)},
        form ? std::vector<std::uint32_t>{1u, std::uint16_t(form->u), std::uint16_t(form->v)}
             : std::vector<std::uint32_t>{0u, 0u, 0u});
  }
  void pixels(std::uint32_t height, float fov) { add("pixels", {height, w(fov)}, {pixels_per_extent(height, fov)}); }

  // Hands the cases to the model, which recomputes each and fails on a difference. The file goes
  // to a fresh folder under the temporary folder.
  void expect_model_agrees() const {
    const vey_common::testing::ScratchFolder folder("vey-camera-view");
    const std::string path = (folder.path / "cases.txt").string();
    std::ofstream(path) << text_;
    const std::string command = "/usr/bin/python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") +
                                "/vey-client/tests/play/camera_view_reference.py " + path;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }

 private:
  void add(const char* name, const std::vector<std::uint32_t>& in, const std::vector<std::uint32_t>& out) {
    char buffer[16];
    text_ += name;
    for (const std::uint32_t word : in) {
      std::snprintf(buffer, sizeof buffer, " %x", word);
      text_ += buffer;
    }
    text_ += " |";
    for (const std::uint32_t word : out) {
      std::snprintf(buffer, sizeof buffer, " %x", word);
      text_ += buffer;
    }
    text_ += '\n';
  }
  std::string text_;
};

TEST(CameraView, OctahedralFormsOfAxesFoldsAndTies) {
  struct Case {
    vec3 direction;
    std::int16_t u, v;
  };
  const Case cases[] = {
      {{1, 0, 0}, 32767, 0},        {{-1, 0, 0}, -32767, 0},      {{0, 1, 0}, 0, 32767},
      {{0, -1, 0}, 0, -32767},      {{0, 0, 1}, 0, 0},            {{0, 0, -1}, 32767, 32767},
      {{0, 0, 5e30f}, 0, 0},        {{3e-38f, 0, -3e-38f}, 32767, 16384},
      // The lower half folds over the diagonals; a zero component folds to the positive side.
      {{-1, 0, -1}, -32767, 16384},  // 16383.5 rounds to the even 16384
      {{1, 1, 2}, 8192, 8192},       // 8191.75
      {{1, 0, 3}, 8192, 0},          // 0.25 × 32767 = 8191.75
      {{-0.0f, -0.0f, -1}, 32767, 32767},
  };
  for (const Case& c : cases) {
    const auto form = octahedral(c.direction);
    ASSERT_TRUE(form) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
    EXPECT_EQ(form->u, c.u) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
    EXPECT_EQ(form->v, c.v) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
  }
  for (const vec3 none : {vec3(0, 0, 0), vec3(kNan, 0, 1), vec3(0, kInf, 1), vec3(-0.0f, 0, -0.0f)}) {
    EXPECT_FALSE(octahedral(none));
  }
}

TEST(CameraView, PixelsPerExtentAreClampedTruncatedAndNeverZero) {
  struct Case {
    std::uint32_t height;
    float fov;
    std::uint16_t pixels;
  };
  const Case cases[] = {
      {720, 0.8726646f, 825},  {0, 0.8726646f, 1},   {1, 2.0f, 1},         {1, 1.0f, 1},
      {65535, 1.0f, 65535},    {100000, 1.0f, 65535}, {720, 0.0f, 65535},  {720, -1.0f, 1},
      {720, kNan, 1},          {720, kInf, 1},        {0, 0.0f, 1},        {131071, 2.0f, 65535},
  };
  for (const Case& c : cases) EXPECT_EQ(pixels_per_extent(c.height, c.fov), c.pixels) << c.height << " " << c.fov;
}

TEST(CameraView, DirectionsAndPixelsAgreeWithTheFloat32Model) {
  std::mt19937 rng(2027);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> exponent(-60.0f, 60.0f);
  Cases cases;
  std::size_t ties = 0;
  for (int n = 0; n < 20000; ++n) {
    const float scale = std::exp2(exponent(rng));
    vec3 d(unit(rng) * scale, unit(rng) * scale, unit(rng) * scale);
    if (n % 7 == 0) d.x = 0.0f;
    if (n % 11 == 0) d.z = -0.0f;
    cases.octa(d);
  }
  // Directions whose scaled component lands exactly half-way: the largest component 1, the other
  // chosen so that x ÷ (1 + x) × 32767 has a fraction of exactly one half.
  for (std::uint32_t bits = std::bit_cast<std::uint32_t>(0.01f); ties < 200; bits += 97) {
    const float x = std::bit_cast<float>(bits);
    const float scaled = x / (x + 1.0f) * 32767.0f;
    if (scaled - std::floor(scaled) != 0.5f) continue;
    ++ties;
    const auto form = octahedral(vec3(x, 0.0f, 1.0f));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->u % 2, 0) << x;
    cases.octa(vec3(x, 0.0f, 1.0f));
    cases.octa(vec3(-x, 0.0f, -1.0f));
  }
  std::uniform_int_distribution<std::uint32_t> height(0, 200000);
  for (int n = 0; n < 5000; ++n) cases.pixels(n % 5 == 0 ? n : height(rng), std::exp2(exponent(rng) / 10.0f));
  cases.expect_model_agrees();
}

TEST(CameraView, APoseOffTheWireRangeOrLookingNowhereSendsNoCamera) {
  const vec4 turned(0.0f, 0.0f, 0.0f, 1.0f);
  const vey_render::view::CameraPose inside{1, 100.0f, {128, -256, 0}, turned, 1.0f};
  const auto camera = camera_of(inside, 720);
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->position, vey_protocol::WirePosition::round(inside.eye));
  // The unturned camera looks along −z: the fold's corner.
  EXPECT_EQ(camera->direction.u, 32767);
  EXPECT_EQ(camera->direction.v, 32767);
  EXPECT_EQ(camera->scale.value(), 720);
  EXPECT_EQ(camera_of(inside, 0)->scale.value(), 1);

  struct Case {
    const char* what;
    vey_render::view::CameraPose pose;
  };
  const int far = std::numeric_limits<std::int32_t>::max();
  const Case none[] = {
      {"an eye off the wire's range", {1, 100.0f, {far, 0, 0}, turned, 1.0f}},
      {"a rotation that is not a number", {1, 100.0f, {0, 0, 0}, vec4(kNan, 0.0f, 0.0f, 1.0f), 1.0f}},
      {"an infinite rotation", {1, 100.0f, {0, 0, 0}, vec4(0.0f, kInf, 0.0f, 1.0f), 1.0f}},
      {"a zero rotation", {1, 100.0f, {0, 0, 0}, vec4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f}},
  };
  for (const Case& c : none) EXPECT_FALSE(camera_of(c.pose, 720)) << c.what;
}

}  // namespace
}  // namespace vey_client::play
