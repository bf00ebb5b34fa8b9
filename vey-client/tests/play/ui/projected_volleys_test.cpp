// The frame's volleys on its screen: made once, read only by a frame with the same eye, screen and
// view over a list of the same length, and only for a volley still where it was projected from.
#include "vey-client/src/play/ui/projected_volleys.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "shader-common/src/overlay.hpp"
#include "vey-client/tests/play/picture/picture_fixture.hpp"

namespace vey_client::play::ui {
namespace {

using vey_shader_common::GridPos;
using vey_shader_common::vec4;

constexpr float kProjectedFov = 0.8726646f;

camera::Projection projected_frame(GridPos eye, float width) {
  const vec4 level(0.0f, 0.0f, 0.0f, 1.0f);
  return camera::Projection{vey_render::view::CameraPose{1, 0.0f, eye, level, kProjectedFov}, width, 800.0f,
                            vey_shader_common::View::make(eye, level, 0, 0.0f, kProjectedFov, width, 800.0f, 0.5f)};
}

ShownVolley projected_volley(std::uint64_t id, GridPos at) {
  const auto missile = picture::testing::missile(id);
  return ShownVolley{picture::Volley{std::nullopt, std::nullopt, picture::testing::ship(1), missile, 0}, missile, at, {}, 1};
}

TEST(ProjectedVolleys, EachVolleyIsProjectedAsOnScreenGivesItAndBehindTheCameraNotAtAll) {
  const camera::Projection frame = projected_frame(GridPos{}, 1280.0f);
  // Ahead, far off to the side of the screen, and behind the camera where a projection without
  // the near plane would mirror it onto the screen's middle.
  const std::vector<ShownVolley> volleys{projected_volley(900, GridPos{12800, -6400, -128000}),
                                         projected_volley(901, GridPos{128000 * 50, 0, -128000}),
                                         projected_volley(902, GridPos{0, 0, 128000})};
  ProjectedVolleys marks;
  marks.build(frame, volleys);
  const auto entries = marks.through(frame, volleys);
  ASSERT_EQ(entries.size(), 3u);
  for (std::size_t i = 0; i < volleys.size(); ++i) {
    SCOPED_TRACE(i);
    const auto relative = camera::offset_m(frame.pose.eye, volleys[i].place);
    const auto want = vey_shader_common::overlay::draw::project(frame.view, vec4(0.0f, 0.0f, 1280.0f, 800.0f), relative);
    const ProjectedVolleys::Entry* entry = ProjectedVolleys::of(entries, volleys, i);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->at.has_value(), want.has_value());
    if (!want) continue;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(entry->at->x), std::bit_cast<std::uint32_t>(want->pixel.x));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(entry->at->y), std::bit_cast<std::uint32_t>(want->pixel.y));
  }
  EXPECT_GT(entries[1].at->x, 1280.0f) << "off the screen, yet projected";
  EXPECT_FALSE(entries[2].at.has_value()) << "behind the camera";
}

// `on_screen` takes the clip place and then its pixel; the projection in one step is the second way
// there: the same bits over places ahead, beside, behind and about the near plane, through turned
// cameras on two screens.
TEST(ProjectedVolleys, OnScreenIsTheOneStepProjectionToTheBit) {
  std::mt19937 random(83);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> reach(-2.0f, 6.0f);  // powers of ten of metres
  std::size_t ahead = 0;
  for (int camera = 0; camera < 8; ++camera) {
    vey_shader_common::vec4 turn(unit(random), unit(random), unit(random), unit(random));
    const float length = std::sqrt(turn.x * turn.x + turn.y * turn.y + turn.z * turn.z + turn.w * turn.w);
    turn = vey_shader_common::vec4(turn.x / length, turn.y / length, turn.z / length, turn.w / length);
    const float width = camera % 2 == 0 ? 1280.0f : 333.0f;
    const camera::Projection frame{vey_render::view::CameraPose{1, 0.0f, GridPos{}, turn, kProjectedFov}, width, 800.0f,
                                   vey_shader_common::View::make(GridPos{}, turn, 0, 0.0f, kProjectedFov, width, 800.0f, 0.5f)};
    for (int i = 0; i < 2000; ++i) {
      const float scale = std::pow(10.0f, reach(random));
      const vey_shader_common::vec3 place(unit(random) * scale, unit(random) * scale, unit(random) * scale);
      const auto want = vey_shader_common::overlay::draw::project(frame.view, vec4(0.0f, 0.0f, width, 800.0f), place);
      const auto got = on_screen(frame, place);
      ASSERT_EQ(got.has_value(), want.has_value()) << camera << ", " << i;
      if (!want) continue;
      ++ahead;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got->x), std::bit_cast<std::uint32_t>(want->pixel.x)) << camera << ", " << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got->y), std::bit_cast<std::uint32_t>(want->pixel.y)) << camera << ", " << i;
    }
  }
  EXPECT_GT(ahead, 4000u) << "most places lie ahead of some camera";
}

TEST(ProjectedVolleys, AnotherFrameOrListIsNotReadNorAVolleyThatMoved) {
  const camera::Projection frame = projected_frame(GridPos{}, 1280.0f);
  std::vector<ShownVolley> volleys{projected_volley(900, GridPos{12800, 0, -128000}),
                                   projected_volley(901, GridPos{0, 12800, -128000})};
  ProjectedVolleys marks;
  EXPECT_TRUE(marks.through(frame, volleys).empty()) << "never built";
  marks.build(frame, volleys);
  EXPECT_TRUE(marks.through(projected_frame(GridPos{128, 0, 0}, 1280.0f), volleys).empty()) << "a moved eye";
  EXPECT_TRUE(marks.through(projected_frame(GridPos{}, 1024.0f), volleys).empty()) << "another screen";
  camera::Projection turned = frame;
  turned.view = vey_shader_common::View::make(GridPos{}, vec4(0.0f, 0.38268343f, 0.0f, 0.92387953f), 0, 0.0f,
                                              kProjectedFov, 1280.0f, 800.0f, 0.5f);
  EXPECT_TRUE(marks.through(turned, volleys).empty()) << "a turned view";
  EXPECT_TRUE(marks.through(frame, std::span(volleys).first(1)).empty()) << "a shorter list";

  volleys[1].place = GridPos{0, 25600, -128000};
  const auto entries = marks.through(frame, volleys);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_NE(ProjectedVolleys::of(entries, volleys, 0), nullptr);
  EXPECT_EQ(ProjectedVolleys::of(entries, volleys, 1), nullptr) << "moved since it was projected";
}

}  // namespace
}  // namespace vey_client::play::ui
