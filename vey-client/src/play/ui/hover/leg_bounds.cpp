#include "vey-client/src/play/ui/hover/leg_bounds.hpp"

#include <algorithm>
#include <cmath>

namespace vey_client::play::ui {

namespace {

using vey_shader_common::vec2;
using vey_shader_common::vec3;

// A leg is bounded while both its ends lie this many near planes or more in front of the eye.
constexpr float kBoundedNears = 2.0f;
// A step of the grid on each axis, in metres.
constexpr float kGridDiagonalM = 1.7320509f / 128.0f;
// What the float steps between a leg's ends and a pixel can move it, in pixels and as a share of
// the pixel's figures.
constexpr float kBoundFloatPx = 1.0f;
constexpr float kBoundFloatShare = 1e-5f;
// As a share of the leg's length: the float error of a point picked along it, in metres.
constexpr float kBoundAlongShare = 1e-6f;

float row_length(const vey_shader_common::mat4& m, int row) {
  return std::sqrt(m[0][row] * m[0][row] + m[1][row] * m[1][row] + m[2][row] * m[2][row]);
}

float larger(float a, float b) { return a > b ? a : b; }

}  // namespace

LegBounds::LegBounds(const camera::Projection& projection)
    : least_w_(kBoundedNears * projection.view.near),
      row_w_(row_length(projection.view.view_projection, 3)),
      centre_x_(0.5f * camera::at_least(projection.width, 1.0f)),
      centre_y_(0.5f * camera::at_least(projection.height, 1.0f)),
      lateral_(centre_x_ * row_length(projection.view.view_projection, 0) +
               centre_y_ * row_length(projection.view.view_projection, 1)) {}

void LegBounds::bound(LegMark& leg, float from_w, float to_w, vec2 a, vec2 b) const {
  const float least_w = from_w < to_w ? from_w : to_w;
  if (!(least_w >= least_w_)) return;
  const vec3 along = camera::offset_m(leg.from, leg.to);
  const float leg_m = std::fabs(along.x) + std::fabs(along.y) + std::fabs(along.z);
  const float moved_m = kGridDiagonalM + leg_m * kBoundAlongShare;
  const float w_moved = row_w_ * moved_m;
  const float rounded_w = least_w - w_moved;
  if (!(rounded_w > 0.0f)) return;
  // The farthest any point of the segment lies from the screen's centre, on each axis.
  const float off_x = larger(std::fabs(a.x - centre_x_), std::fabs(b.x - centre_x_));
  const float off_y = larger(std::fabs(a.y - centre_y_), std::fabs(b.y - centre_y_));
  const float slack = (moved_m * lateral_ + w_moved * (off_x + off_y)) / rounded_w + kBoundFloatPx +
                      kBoundFloatShare * (off_x + off_y + centre_x_ + centre_y_);
  // A figure that is not a number or infinite makes the sum so.
  if (!std::isfinite(a.x + a.y + b.x + b.y + slack)) return;
  LegMark::Bound& made = leg.bound.emplace();
  made.from = a;
  made.to = b;
  made.slack = slack;
}

bool within_reach(const LegMark::Bound& bound, float reach, float x, float y) {
  const float ux = bound.to.x - bound.from.x;
  const float uy = bound.to.y - bound.from.y;
  const float px = x - bound.from.x;
  const float py = y - bound.from.y;
  const float squared = ux * ux + uy * uy;
  const float t = squared > 0.0f ? std::clamp((px * ux + py * uy) / squared, 0.0f, 1.0f) : 0.0f;
  const float dx = px - t * ux;
  const float dy = py - t * uy;
  const float most = reach + bound.slack;
  return dx * dx + dy * dy <= most * most;
}

}  // namespace vey_client::play::ui
