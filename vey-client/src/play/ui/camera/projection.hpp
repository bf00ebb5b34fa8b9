#pragma once
// The frame's projection: the camera pose handed to the renderer, the viewport it was made for and
// the `View` through which every screen place of the frame is taken.
//
//   const Projection projection = rig.step(target, settings, dt, width, height);
//   if (auto line = projection.screen_line(a, b)) painter.line(line->first, line->second);
//
// A world point becomes metres relative to the pose's position before it is projected, as the GPU
// passes draw it.
#include <cstdint>
#include <optional>
#include <utility>

#include "protocol/src/ids.hpp"

#include "shader-common/src/units.hpp"
#include "shader-common/src/view.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play::ui {
class PictureView;
}

namespace vey_client::play::ui::camera {

using vey_shader_common::GridPos;
using vey_shader_common::vec2;
using vey_shader_common::vec3;

// The offset from `from` to `to` in metres; the difference is taken in 64 bits, so points at the
// far edges of the grid do not wrap. Inline: every projection of a frame asks it.
[[nodiscard]] inline vec3 offset_m(GridPos from, GridPos to) {
  constexpr float kStep = 1.0f / 128.0f;  // metres per grid step
  return vec3(static_cast<float>(std::int64_t{to.x} - from.x) * kStep, static_cast<float>(std::int64_t{to.y} - from.y) * kStep,
              static_cast<float>(std::int64_t{to.z} - from.z) * kStep);
}

// `std::fmax(x, floor)` for a `floor` that is a number (a not-a-number `x` gives `floor`), inline:
// the library's call costs more than the projections that ask it, thousands of times a frame.
[[nodiscard]] constexpr float at_least(float x, float floor) { return x > floor ? x : floor; }

struct Projection {
  vey_render::view::CameraPose pose;
  float width;   // logical pixels, as passed to the step
  float height;
  vey_shader_common::View view;

  // The screen segment of the world segment a–b; an end behind the near plane is moved along the
  // segment to where it crosses it. None when both ends lie behind it.
  [[nodiscard]] std::optional<std::pair<vec2, vec2>> screen_line(GridPos a, GridPos b) const;
  // The clip-space place of a grid point, as `screen_line` takes each end: a chain of segments
  // clips each point once and joins the ends with the overload below.
  [[nodiscard]] vey_shader_common::vec4 clip_of(GridPos point) const;
  [[nodiscard]] std::optional<std::pair<vec2, vec2>> screen_line(vey_shader_common::vec4 a,
                                                                 vey_shader_common::vec4 b) const;
};

// Whether `a` and `b` put every point on the same pixel: the same eye, screen size and view, bit for
// bit (the same bits give the same pixels, whatever the figures). What a frame worked out through
// one holds for the other.
[[nodiscard]] bool same_pixels(const Projection& a, const Projection& b);

// A ship's drawn pose with its place on the grid.
struct PlacedShip {
  vey_shader_common::vec4 rotation;
  GridPos place;
  vec3 velocity;  // m/s
};

// Where the picture draws `ship` this frame; none when it is not drawn or its place leaves the grid.
// (Defined with the picture's item places, which read the picture's view.)
[[nodiscard]] std::optional<PlacedShip> drawn_at(vey_protocol::ShipId ship, const PictureView& view,
                                                 const Projection& projection, vey_render::view::RenderTime time);
// The same, placed from the eye of the frame's pose alone.
[[nodiscard]] std::optional<PlacedShip> drawn_at(vey_protocol::ShipId ship, const PictureView& view, GridPos eye,
                                                 vey_render::view::RenderTime time);

}  // namespace vey_client::play::ui::camera
