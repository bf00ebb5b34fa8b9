#version 460
// smoke: draw::composite_fs. The half-resolution smoke brought back to full resolution: a
// bilinear blend where the four half texels lie at one depth (their spread within 2 % of the
// nearest), else the one texel whose depth is nearest to the pixel's, so smoke does not bleed
// across a depth edge.
#extension GL_EXT_samplerless_texture_functions : require
#include "bindings.glsl"
layout(set = 1, binding = 0) uniform texture2D half_smoke;
layout(set = 1, binding = 1) uniform texture2D half_depth;
layout(set = 1, binding = 2) uniform texture2D planar_depth;
layout(location = 0) out vec4 colour;

void main() {
  vec2 origin = vec2(light_f(6u), light_f(7u));
  vec2 size = vec2(view_f(32u), view_f(33u));
  ivec2 last = max(ivec2(ceil(size / 2.0)), ivec2(1)) - ivec2(1);
  vec2 p = (gl_FragCoord.xy - origin) * 0.5 - 0.5;
  vec2 i = floor(p);
  vec2 f = p - i;
  ivec2 at[4] = ivec2[4](ivec2(i), ivec2(i) + ivec2(1, 0), ivec2(i) + ivec2(0, 1), ivec2(i) + ivec2(1, 1));
  float weight[4] = float[4]((1.0 - f.x) * (1.0 - f.y), f.x * (1.0 - f.y), (1.0 - f.x) * f.y, f.x * f.y);
  vec4 smoke[4];
  bool any_smoke = false;
  for (int k = 0; k < 4; ++k) {
    at[k] = clamp(at[k], ivec2(0), last);
    smoke[k] = texelFetch(half_smoke, at[k], 0);
    any_smoke = any_smoke || smoke[k] != vec4(0.0);
  }
  // Four empty texels give zero either way, which the premultiplied blend leaves as it found it.
  // The rasteriser runs both sides of a branch but skips what follows once a whole block is
  // discarded, so the wide smoke's few pixels alone read the depths.
  if (!any_smoke) discard;
  float lo = 3.4e38;
  float hi = -3.4e38;
  vec2 ranges[4];
  for (int k = 0; k < 4; ++k) {
    ranges[k] = texelFetch(half_depth, at[k], 0).xy;
    lo = min(lo, ranges[k].x);
    hi = max(hi, ranges[k].y);
  }
  if (hi - lo <= 0.02 * lo) {
    vec4 sum = vec4(0.0);
    for (int k = 0; k < 4; ++k) sum += weight[k] * smoke[k];
    colour = sum;
    return;
  }
  float depth = texelFetch(planar_depth, ivec2(gl_FragCoord.xy), 0).x;
  int best = 0;
  for (int k = 1; k < 4; ++k) {
    float dk = abs(ranges[k].y - depth);
    float db = abs(ranges[best].y - depth);
    if (dk < db || (dk == db && weight[k] > weight[best])) best = k;
  }
  colour = best == 0 ? smoke[0] : best == 1 ? smoke[1] : best == 2 ? smoke[2] : smoke[3];
}
