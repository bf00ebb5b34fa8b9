#version 460
// overlay: mark_fs. The fragment's distance to the mark's ideal line, ring or triangle gives a
// soft edge one target pixel wide; dashes, joins, animation and dimming where the scene lies in
// front follow. The colour and the animation's factors come worked out from the vertex program.
#extension GL_EXT_samplerless_texture_functions : require
#include "bindings.glsl"
OVERLAY_PARAMS_BLOCK(0, 1)
layout(set = 2, binding = 0) uniform texture2DMS scene_depth;
layout(location = 0) flat in vec4 ends;
layout(location = 1) flat in vec4 before;
layout(location = 2) flat in vec4 depths;
layout(location = 3) flat in vec4 tint;
layout(location = 4) flat in uint code;
layout(location = 5) flat in vec2 fades;
layout(location = 0) out vec4 colour;

float segment_distance(vec2 p, vec2 a, vec2 b) {
  vec2 d = b - a;
  float l2 = dot(d, d);
  float t = l2 > 0.0 ? clamp(dot(p - a, d) / l2, 0.0, 1.0) : 0.0;
  return length(p - (a + d * t));
}

float edge_function(vec2 p, vec2 a, vec2 b) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

void main() {
  float scale = params.pixel_scale;
  vec2 p = gl_FragCoord.xy / scale;
  uint kind = code & 0xFFu, flags = (code >> 8) & 0xFFu;
  float half_width = depths.z;
  float e, dash, z;
  if (kind == 3u) {
    vec2 centre = ends.xy;
    float radius = ends.z, sweep = before.x;
    vec2 off = p - centre;
    float delta = length(off);
    float phi = atan(off.y, off.x) - ends.w;
    phi = phi - 2.0 * kOverlayPi * floor(phi / (2.0 * kOverlayPi));
    if (sweep < 2.0 * kOverlayPi && phi > sweep) discard;
    e = (flags & kMarkFilled) != 0u ? radius - delta : half_width - abs(delta - radius);
    dash = phi * before.y;
    z = depths.x;
  } else if ((flags & kMarkFilled) != 0u) {
    vec2 a = ends.xy, b = ends.zw, c = before.xy;
    float e0 = edge_function(p, a, b), e1 = edge_function(p, b, c), e2 = edge_function(p, c, a);
    bool inside = (e0 >= 0.0 && e1 >= 0.0 && e2 >= 0.0) || (e0 <= 0.0 && e1 <= 0.0 && e2 <= 0.0);
    float delta = min(min(segment_distance(p, a, b), segment_distance(p, b, c)), segment_distance(p, c, a));
    e = inside ? delta : -delta;
    dash = 0.0;
    z = depths.x;
  } else {
    vec2 a = ends.xy, b = ends.zw;
    vec2 d = b - a;
    float l2 = dot(d, d);
    float t = l2 > 0.0 ? dot(p - a, d) / l2 : 0.0;
    if (t < 0.0 && (code & kJoinPrevious) != 0u && dot(p - a, a - before.xy) < 0.0) discard;
    if (t >= 1.0 && (code & kJoinCutEnd) != 0u) discard;
    float tc = clamp(t, 0.0, 1.0);
    e = half_width - length(p - (a + d * tc));
    dash = mix(before.z, before.w, tc);
    z = mix(depths.x, depths.y, tc);
  }

  float alpha = clamp(e * scale + 0.5, 0.0, 1.0) * tint.a / 255.0;
  if ((flags & kMarkDashed) != 0u) {
    bool short_dashes = (flags & kMarkShortDashes) != 0u;
    float on = short_dashes ? 3.0 : 6.0, period = short_dashes ? 6.0 : 10.0;
    if (dash - period * floor(dash / period) >= on) alpha = 0.0;
  }
  // The pulse, then the blink; each is 1 for a mark without it, which leaves alpha as it was.
  alpha *= fades.x;
  alpha *= fades.y;
  // A fragment left out draws nothing, so the scene's depth is read only under what is drawn.
  if (alpha <= 0.0) discard;
  if ((flags & kMarkNeverDimmed) == 0u) {
    vec4 v = params.viewport, r = params.depth_rect;
    vec2 texel = clamp(r.xy + (p - v.xy) * r.zw / v.zw, r.xy, r.xy + r.zw - vec2(1.0));
    // The texel lies in the depth rectangle, so is never negative: its floor plus 2^23 is exact,
    // and those bits less 2^23's are its whole coordinates. lavapipe turns a float into an int
    // one lane at a time with range checks, which cost more than the rest of this test.
    ivec2 at = floatBitsToInt(floor(texel) + vec2(8388608.0)) - ivec2(0x4B000000);
    float s = texelFetch(scene_depth, at, 0).r;
    if (s > z) alpha *= 0.35;
  }
  colour = vec4(tint.rgb, alpha);
}
