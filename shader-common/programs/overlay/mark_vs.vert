#version 460
// overlay: mark_vs. Quad j of the instance's mark, laid around its line, ring or triangle in
// overlay pixels; quads past the mark's own count collapse outside the view.
#include "draw.glsl"
layout(std430, set = 0, binding = 2) readonly buffer ShapePoints { vec2 shape_points[]; };
layout(std430, set = 0, binding = 3) readonly buffer MarkRows { Mark marks[]; };
layout(std430, set = 1, binding = 0) readonly buffer MarkList { uint list[]; };

vec2 rotated(vec2 v, float angle) {
  float c = cos(angle), s = sin(angle);
  return vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

// The point of a kind 1 arc at angle θ.
vec3 arc_point(Mark m, float theta) { return m.p.xyz + m.q.xyz * cos(theta) + m.r.xyz * sin(theta); }

// Where the occlusion test of a mark around P looks: P pulled towards the camera by its reach.
float reach_depth(Mark m, vec3 at_p) {
  float d = length(m.p.xyz);
  if (d > 0.0) {
    vec3 pulled = m.p.xyz - (m.p.xyz / d) * min(max(d - view_near(), 0.0), m.reach);
    vec3 s;
    if (project(pulled, s)) return s.z;
  }
  return at_p.z;
}

void main() {
  uint v = uint(gl_VertexIndex), i = uint(gl_InstanceIndex);
  uint quad = v / 4u, corner = v % 4u;
  gl_Position = kCollapsed;
  ends = vec4(0.0);
  before = vec4(0.0);
  depths = vec4(0.0);
  set_tint(0u, 0u);
  code = 0u;
  if (i >= uint(list.length())) return;
  uint index = list[i];
  if (index >= uint(marks.length())) return;
  Mark m = marks[index];
  uint kind = m.head & 0xFFu, flags = (m.head >> 8) & 0xFFu, quads = m.head >> 16;
  if (quad >= quads) return;
  float half_width = m.width * 0.5;
  float h = half_width + kQuadReach / params.pixel_scale;
  set_tint(m.rgba, flags);
  uint joins = 0u;
  float period = dash_period(flags);

  if (kind == 0u) {
    gl_Position = space_segment(m.p.xyz, m.q.xyz, 0.0, 0.0, true, half_width, h, flags, corner, false);
  } else if (kind == 1u) {
    float n = float(max(quads, 1u));
    float a = m.p.w, b = m.q.w;
    float sweep = abs(b - a);
    float k = length(m.q.xyz) * pixel_factor(length(m.p.xyz));
    bool full = sweep >= 2.0 * kOverlayPi - 0.001;
    if (full) k = max(1.0, round(k * sweep / period)) * period / sweep;
    float t0 = a + float(quad) * (b - a) / n, t1 = a + float(quad + 1u) * (b - a) / n;
    if (quad + 1u < quads || full) joins |= kJoinCutEnd;
    gl_Position = space_segment(arc_point(m, t0), arc_point(m, t1), abs(t0 - a) * k, abs(t1 - a) * k, false,
                                half_width, h, flags, corner, (joins & kJoinCutEnd) != 0u);
    if (quad > 0u || full) {
      vec3 c;
      if (project(arc_point(m, t0 - (b - a) / n), c)) {
        joins |= kJoinPrevious;
        before.xy = c.xy;
      }
    }
  } else {
    vec3 s;
    if (!project(m.p.xyz, s)) return;
    float z = reach_depth(m, s);
    if (kind == 3u) {
      vec2 centre = s.xy + m.q.xy;
      float radius = m.p.w, sweep = m.r.w;
      float per_radian = radius;
      if (sweep >= 2.0 * kOverlayPi - 0.001) {
        sweep = 2.0 * kOverlayPi;
        per_radian = max(1.0, round(radius * sweep / period)) * period / sweep;
      }
      float r = radius + h;
      vec2 at = centre - vec2(r);
      if ((corner & 1u) != 0u) at.x += 2.0 * r;
      if ((corner & 2u) != 0u) at.y += 2.0 * r;
      ends = vec4(centre, radius, m.q.w);
      before = vec4(sweep, per_radian, 0.0, 0.0);
      depths = vec4(z, z, half_width, 0.0);
      gl_Position = clip_position(at);
    } else if (kind == 2u) {
      uint first = floatBitsToUint(m.r.x), count = floatBitsToUint(m.r.y);
      bool closed = m.r.z > 0.5;
      uint total = uint(shape_points.length());
      if (count == 0u || first >= total || count > total - first) return;
      vec2 offset = m.q.xy;
      float scale = m.q.z, angle = m.p.w;
      if ((flags & kMarkFilled) != 0u) {
        if (count < 3u) return;
        vec2 a = s.xy + rotated(offset + shape_points[first] * scale, angle);
        vec2 b = s.xy + rotated(offset + shape_points[first + 1u] * scale, angle);
        vec2 c = s.xy + rotated(offset + shape_points[first + 2u] * scale, angle);
        float widen = kQuadReach / params.pixel_scale;
        vec2 lo = min(min(a, b), c) - vec2(widen), hi = max(max(a, b), c) + vec2(widen);
        vec2 at = vec2((corner & 1u) != 0u ? hi.x : lo.x, (corner & 2u) != 0u ? hi.y : lo.y);
        ends = vec4(a, b);
        before = vec4(c, 0.0, 0.0);
        depths = vec4(z, z, half_width, 0.0);
        gl_Position = clip_position(at);
      } else {
        uint segments = closed ? count : count - 1u;
        if (quad >= segments) return;
        uint j0 = quad, j1 = (quad + 1u) % count;
        vec2 a = s.xy + rotated(offset + shape_points[first + j0] * scale, angle);
        vec2 b = s.xy + rotated(offset + shape_points[first + j1] * scale, angle);
        if (closed) {
          joins |= kJoinCutEnd;
        } else {
          if (quad > 0u) {
            joins |= kJoinPrevious;
            before.xy = s.xy + rotated(offset + shape_points[first + quad - 1u] * scale, angle);
          }
          if (quad + 1u < segments) joins |= kJoinCutEnd;
        }
        ends = vec4(a, b);
        before.zw = vec2(0.0, length(b - a));
        depths = vec4(z, z, half_width, 0.0);
        gl_Position = clip_position(segment_corner(a, b, h, corner, (joins & kJoinCutEnd) != 0u));
      }
    } else {
      set_tint(0u, 0u);
      return;
    }
  }
  code = kind | (flags << 8) | joins;
}
