// What the mark and hologram vertex programs share: projection into overlay pixels, the quad of
// a segment in space, and the values handed to mark_fs.
#include "bindings.glsl"
OVERLAY_VIEW_BLOCK(0, 0)
OVERLAY_PARAMS_BLOCK(0, 1)

layout(location = 0) flat out vec4 ends;
layout(location = 1) flat out vec4 before;
layout(location = 2) flat out vec4 depths;
layout(location = 3) flat out vec4 tint;
layout(location = 4) flat out uint code;
layout(location = 5) flat out vec2 fades;

const vec4 kCollapsed = vec4(-2.0, -2.0, 0.0, 1.0);

#include "project.glsl"

// The mark's colour word as mark_fs draws it: the channels over 255 (made linear for an sRGB
// target) with the alpha byte left whole, and the pulse and blink factors of the moment (1 for a
// mark with neither). Worked out once a vertex: lavapipe runs both sides of a short branch and
// keeps one, so in mark_fs the conversion's powers and the sines cost every fragment of every mark.
// Here too the powers and the sine stand in one branch long enough to stay a branch, which lavapipe
// skips for a batch of vertices that needs neither.
void set_tint(uint rgba, uint flags) {
  vec3 c = vec3(float(rgba & 0xFFu), float((rgba >> 8) & 0xFFu), float((rgba >> 16) & 0xFFu)) / 255.0;
  vec2 f = vec2(1.0);
  if (params.srgb != 0u || (flags & (kMarkPulsing | kMarkBlinking)) != 0u) {
    if (params.srgb != 0u) c = srgb_to_linear(c);
    float wt = kOverlayOmega * params.animation_time;
    f = vec2((flags & kMarkPulsing) != 0u ? 0.55 + 0.45 * sin(wt) : 1.0,
             (flags & kMarkBlinking) != 0u ? 0.45 + 0.55 * abs(sin(wt)) : 1.0);
  }
  tint = vec4(c, float(rgba >> 24));
  fades = f;
}

// An overlay-pixel position to clip space.
vec4 clip_position(vec2 at) {
  vec4 v = params.viewport;
  return vec4((at.x - v.x) / v.z * 2.0 - 1.0, 1.0 - (at.y - v.y) / v.w * 2.0, 0.0, 1.0);
}

// How far a quad reaches past a line's half width, in target pixels: the soft edge's coverage
// (e × pixel scale + 0.5) is zero from half a target pixel out, so a larger quad would only add
// fragments that draw nothing.
const float kQuadReach = 0.5;

// The corner of the quad around the pixel segment a-b, widened by h on every side; not past b when
// the end is cut flat (the next piece draws the join there).
vec2 segment_corner(vec2 a, vec2 b, float h, uint corner, bool cut_end) {
  float len = length(b - a);
  vec2 u = len > 0.0 ? (b - a) / len : vec2(1.0, 0.0);
  vec2 n = vec2(-u.y, u.x);
  vec2 at = a - u * h - n * h;
  if ((corner & 1u) != 0u) at += u * (len + (cut_end ? h : 2.0 * h));
  if ((corner & 2u) != 0u) at += n * (2.0 * h);
  return at;
}

// The part of the pixel segment a-b inside the rectangle lo-hi, as parameters (t0, t1); false
// when none of it is.
bool clip_to_rect(vec2 a, vec2 b, vec2 lo, vec2 hi, out vec2 range) {
  range = vec2(0.0, 1.0);
  vec2 d = b - a;
  for (int axis = 0; axis < 2; ++axis) {
    if (d[axis] == 0.0) {
      if (a[axis] < lo[axis] || a[axis] > hi[axis]) return false;
      continue;
    }
    float t0 = (lo[axis] - a[axis]) / d[axis];
    float t1 = (hi[axis] - a[axis]) / d[axis];
    range = vec2(max(range.x, min(t0, t1)), min(range.y, max(t0, t1)));
  }
  return range.x <= range.y;
}

// A segment in space from p0 to p1 with dash distances d0, d1 (kind 1) or the kind 0 rule
// (`fixed_to_end`); writes the outputs except the code and colour and returns the vertex's clip
// position. `c_pixel`, when `has_before`, is the previous piece's point in pixels.
vec4 space_segment(vec3 p0, vec3 p1, float d0, float d1, bool kind0, float half_width, float h, uint flags,
                   uint corner, bool cut_end) {
  vec4 c0 = clip_of(p0), c1 = clip_of(p1);
  float near = view_near();
  if (c0.w < near && c1.w < near) return kCollapsed;
  bool moved0 = false;
  if (c0.w < near) {
    float t = (near - c0.w) / (c1.w - c0.w);
    c0 = mix(c0, c1, t);
    c0.w = near;
    d0 = mix(d0, d1, t);
    moved0 = true;
  } else if (c1.w < near) {
    float t = (near - c1.w) / (c0.w - c1.w);
    c1 = mix(c1, c0, t);
    c1.w = near;
    d1 = mix(d1, d0, t);
  }
  vec2 a = pixel_of(c0), b = pixel_of(c1);
  float z0 = c0.z / c0.w, z1 = c1.z / c1.w;
  if (kind0) {
    float len = length(b - a);
    d0 = moved0 ? -len : 0.0;
    d1 = moved0 ? 0.0 : len;
  }
  vec4 v = params.viewport;
  vec2 range;
  if (!clip_to_rect(a, b, v.xy - vec2(2.0 * h), v.xy + v.zw + vec2(2.0 * h), range)) return kCollapsed;
  vec2 a2 = mix(a, b, range.x), b2 = mix(a, b, range.y);
  float e0 = mix(d0, d1, range.x), e1 = mix(d0, d1, range.y);
  float za = mix(z0, z1, range.x), zb = mix(z0, z1, range.y);
  float period = dash_period(flags);
  float start = e0 - period * floor(e0 / period);
  ends = vec4(a2, b2);
  before = vec4(0.0, 0.0, start, start + (e1 - e0));
  depths = vec4(za, zb, half_width, 0.0);
  return clip_position(segment_corner(a2, b2, h, corner, cut_end));
}
