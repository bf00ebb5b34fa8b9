/*
 * Takes grid points to clip space relative to the eye and joins two of them into a screen segment.
 * The near-plane cut comes before the division by w, and both `screen_line` overloads end in that
 * one path.
 */
#include "vey-client/src/play/ui/camera/projection.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "shader-common/src/overlay.hpp"

namespace vey_client::play::ui::camera {

namespace {
vec2 line_end_on_screen(vey_shader_common::vec4 clip, float width, float height) {
  return vec2((0.5f + 0.5f * clip.x / clip.w) * width, (0.5f - 0.5f * clip.y / clip.w) * height);
}
}  // namespace

std::optional<std::pair<vec2, vec2>> Projection::screen_line(GridPos a, GridPos b) const {
  return screen_line(clip_of(a), clip_of(b));
}

vey_shader_common::vec4 Projection::clip_of(GridPos point) const {
  return vey_shader_common::overlay::clip(view, offset_m(pose.eye, point));
}

std::optional<std::pair<vec2, vec2>> Projection::screen_line(vey_shader_common::vec4 ca, vey_shader_common::vec4 cb) const {
  const float n = view.near;
  const bool a_behind = ca.w < n;
  const bool b_behind = cb.w < n;
  if (a_behind && b_behind) return std::nullopt;
  if (a_behind || b_behind) {
    vey_shader_common::vec4& cut = a_behind ? ca : cb;
    // t runs from `ca` to `cb` whichever end is cut, and is taken before `cut` is overwritten.
    // With n 0.5, ca.w −0.5 and cb.w 1.5 it is 0.5, the middle of the segment.
    const float t = (n - ca.w) / (cb.w - ca.w);
    cut.x = ca.x + t * (cb.x - ca.x);
    cut.y = ca.y + t * (cb.y - ca.y);
    cut.w = n;
  }
  const float w = std::max(width, 1.0f);
  const float h = std::max(height, 1.0f);
  return std::pair{line_end_on_screen(ca, w, h), line_end_on_screen(cb, w, h)};
}

bool same_pixels(const Projection& a, const Projection& b) {
  // Comparing bits makes a NaN equal to itself, but 0 and −0 different.
  return a.pose.eye == b.pose.eye && std::memcmp(&a.width, &b.width, sizeof a.width) == 0 &&
         std::memcmp(&a.height, &b.height, sizeof a.height) == 0 && std::memcmp(&a.view, &b.view, sizeof a.view) == 0;
}

}  // namespace vey_client::play::ui::camera
