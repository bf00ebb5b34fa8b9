#version 460
// effects: depth_resolve_fs. The planar depth of the pixel (its distance along the view axis)
// from the nearest of its four depth samples, the depth being reversed; the largest float where
// nothing was drawn, so that soft effects are never clipped there.
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
#include "shader-common/src/effects.hpp"
layout(std140, set = 0, binding = 0) uniform ResolveViewBlock {
  mat4 view_projection;
  mat4 view_inverse;
  vec4 viewport;
  vec4 near_words;
  ivec4 camera_grid;
  vec4 time_words;
} resolve_view;
layout(set = 0, binding = 1) uniform texture2DMS scene_depth;
layout(location = 0) out float planar;
void main() {
  ivec2 at = ivec2(gl_FragCoord.xy);
  float nearest = 0.0;
  for (int s = 0; s < 4; ++s) nearest = max(nearest, texelFetch(scene_depth, at, s).r);
  planar = planar_depth(resolve_view.near_words.x, nearest);
}
