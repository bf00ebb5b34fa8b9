#version 460
// smoke: draw::half_depth_fs. The nearest and farthest planar depth of the 2 × 2 full-resolution
// texels under a half-resolution pixel.
#extension GL_EXT_samplerless_texture_functions : require
#include "bindings.glsl"
layout(set = 1, binding = 0) uniform texture2D planar_depth;
layout(location = 0) out vec4 range;

float depth_at(ivec2 p, ivec2 lo, ivec2 hi) { return texelFetch(planar_depth, clamp(p, lo, hi), 0).x; }

void main() {
  vec2 origin = vec2(light_f(6u), light_f(7u));
  ivec2 lo = ivec2(origin);
  ivec2 hi = lo + ivec2(view_f(32u), view_f(33u)) - ivec2(1);
  hi = min(hi, textureSize(planar_depth, 0) - ivec2(1));
  ivec2 p = ivec2(floor(origin + 2.0 * gl_FragCoord.xy - 0.5));
  float a = depth_at(p, lo, hi);
  float b = depth_at(p + ivec2(1, 0), lo, hi);
  float c = depth_at(p + ivec2(0, 1), lo, hi);
  float d = depth_at(p + ivec2(1, 1), lo, hi);
  range = vec4(min(min(a, b), min(c, d)), max(max(a, b), max(c, d)), 0.0, 0.0);
}
