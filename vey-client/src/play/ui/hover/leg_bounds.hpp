#pragma once
// Where on the screen a path leg can be picked: its screen segment and how far off it the pixel of
// a point the hit test picks on the leg can lie. The course marks bound each leg once a frame; the
// next frame's hit test, through the same projection, passes over a leg whose segment lies out of
// its reach without projecting any point of it.
//
//   const LegBounds bounds(projection);                                // once a frame
//   bounds.bound(leg, from_clip.w, to_clip.w, line->first, line->second);
//   if (!within_reach(*leg.bound, 10.0f, x, y)) …                       // no point of it within 10 px
//
// The hit test picks a point of the leg rounded to the grid, at most a step on each axis from the
// leg. That moves its clip place by at most the length of the view's rows times that distance, and
// its pixel by at most that over the least depth the point can have (the depth's share weighted by
// how far from the screen's centre the pixel lies); floats add a pixel and a small share of the
// figures. Every bound is taken generously (sums for roots). A leg with an end nearer than two
// near planes, where a step of the grid moves a pixel far, has none, and neither has one whose
// figures are not all numbers.

#include "shader-common/src/glsl.hpp"
#include "vey-client/src/play/ui/camera/projection.hpp"
#include "vey-client/src/play/ui/hover/under.hpp"

namespace vey_client::play::ui {

class LegBounds {
 public:
  // What the bounds read of the projection, worked out once.
  explicit LegBounds(const camera::Projection& projection);

  // Gives `leg` (its ends set, its bound none) the bound of its screen segment a–b
  // (`Projection::screen_line` of its ends), its ends lying `from_w` and `to_w` deep (their clip
  // places' w). Written in place: a bound made on the side and copied in stalls on reading back
  // the narrow fields just written.
  void bound(LegMark& leg, float from_w, float to_w, vey_shader_common::vec2 a, vey_shader_common::vec2 b) const;

 private:
  float least_w_;
  float row_w_;
  float centre_x_;
  float centre_y_;
  float lateral_;  // what a metre's move can shift a pixel by at a depth of a metre, both axes summed
};

// Whether (x, y) lies within `reach` and the bound's slack of its segment.
[[nodiscard]] bool within_reach(const LegMark::Bound& bound, float reach, float x, float y);

}  // namespace vey_client::play::ui
