// The soft capsules that ribbons, plumes, thrusters and beams draw as: a segment from tail to head
// with a radius and a colour at each end, shaded per fragment against the view ray and tested
// against the planar depth instead of a depth buffer. All positions are eye-relative metres.
//
//   Capsule c = beam_capsule(...);                            // lights.hpp: what a beam draws
//   view_pixel_size(view, d)                                  // the world size of a pixel at distance d
//   capsule_corner(view, c, least_pixels, gl_VertexIndex)     // its quad, six vertices
//   CapsuleFragment f = capsule_fragment(view, position, c, least_pixels, planar_depth);
//   if (f.drawn) colour = f.colour * (f.falloff * f.coverage * f.energy);   // ribbons and beams
#ifndef VEY_SHADER_COMMON_CAPSULE
#define VEY_SHADER_COMMON_CAPSULE

#include "shader-common/src/sky.hpp"
#include "shader-common/src/view.hpp"

VEY_BEGIN

// A capsule's ends; `drawn` false draws nothing.
struct Capsule {
  bool drawn;
  vec3 tail;
  vec3 head;
  float tail_radius;  // m
  float head_radius;
  vec3 tail_colour;  // linear HDR
  vec3 head_colour;
};

VEY_FN Capsule no_capsule() {
  Capsule c;
  c.drawn = false;
  c.tail = vec3(0.0f);
  c.head = vec3(0.0f);
  c.tail_radius = 0.0f;
  c.head_radius = 0.0f;
  c.tail_colour = vec3(0.0f);
  c.head_colour = vec3(0.0f);
  return c;
}

// The world size of one pixel at distance d (at least 0.001 m): d over half the viewport's height
// times the projection's vertical scale (the length of the y row of its upper 3 × 3).
VEY_FN float view_pixel_size(View v, float d) {
  mat4 m = v.view_projection;
  VEY_PRECISE float scale = length3(vec3(m[0][1], m[1][1], m[2][1]));
  VEY_PRECISE float p = max(d, 0.001f) / (scale * v.viewport[1] * 0.5f);
  return p;
}

// The distance along the view axis of an eye-relative point: near over its projected depth, or
// the largest float when that depth is not above 0 (a point at or behind the eye's plane).
VEY_FN float view_planar_distance(View v, vec3 x) {
  VEY_PRECISE vec4 c = sky_transform(v.view_projection, vec4(x, 1.0f));
  if (!(c.w > 0.0f)) return 3.4028235e38f;
  VEY_PRECISE float depth = c.z / c.w;
  if (!(depth > 0.0f)) return 3.4028235e38f;
  VEY_PRECISE float planar = v.near / depth;
  return planar;
}

// Corner `vertex` mod 6 of the quad that covers a capsule (corners 0, 1, 2, 2, 1, 3): bit 0 of the
// corner picks the head (1) or the tail (0) and the sign of the step along the segment, bit 1 the
// sign of the step across it (square to the segment and to the ray through its middle; square to
// the ray alone when the segment lies nearly along it). Each step is R + 1 pixels at its end, R the
// larger effective radius in pixels of the nearer end's size, so the quad holds the capsule and
// its soft edge.
VEY_FN vec3 capsule_corner(View v, Capsule c, float least_pixels, uint vertex) {
  uint k = vertex % 6u;
  uint corner = k < 3u ? k : (k == 5u ? 3u : 5u - k);
  VEY_PRECISE vec3 d = c.head - c.tail;
  float tail_pixel = view_pixel_size(v, length3(c.tail));
  float head_pixel = view_pixel_size(v, length3(c.head));
  VEY_PRECISE float tail_r = max(c.tail_radius, least_pixels * tail_pixel);
  VEY_PRECISE float head_r = max(c.head_radius, least_pixels * head_pixel);
  VEY_PRECISE float pixels = max(tail_r, head_r) / min(tail_pixel, head_pixel) + 1.0f;
  vec3 ray = unit_or_zero((c.tail + c.head) * 0.5f);
  VEY_PRECISE vec3 across = cross3(d, ray);
  if (length3(across) < 0.01f * max(tail_r, head_r)) {
    vec3 up = abs(ray.y) < 0.9f ? vec3(0.0f, 1.0f, 0.0f) : vec3(1.0f, 0.0f, 0.0f);
    across = cross3(ray, up);
  }
  vec3 side = unit_or_zero(across);
  vec3 along = unit_or_zero(d);
  bool at_head = (corner & 1u) != 0u;
  VEY_PRECISE float a = at_head ? 1.0f : -1.0f;
  VEY_PRECISE float b = (corner & 2u) != 0u ? 1.0f : -1.0f;
  VEY_PRECISE vec3 p = (at_head ? c.head : c.tail) + (along * a + side * b) * (pixels * (at_head ? head_pixel : tail_pixel));
  return p;
}

// One fragment of a capsule. `drawn` false: the fragment is discarded (no coverage, or behind the
// scene's planar depth by more than min(0.001 × its own, 0.5 m)).
struct CapsuleFragment {
  bool drawn;
  float lambda;    // where along the segment the nearest point lies, 0 at the tail
  float coverage;  // of the pixel, 0 to 1
  float falloff;   // smoothstep of 1 − ρ / R across the capsule
  float energy;    // r / R: a capsule widened to its least radius is dimmed by as much
  vec3 colour;     // the ends' colours mixed at lambda
};

VEY_FN CapsuleFragment capsule_fragment(View v, vec3 position, Capsule c, float least_pixels, float planar_depth) {
  CapsuleFragment f;
  f.drawn = false;
  f.lambda = 0.0f;
  f.coverage = 0.0f;
  f.falloff = 0.0f;
  f.energy = 0.0f;
  f.colour = vec3(0.0f);
  vec3 ray = unit_or_zero(position);
  vec3 t = c.tail;
  VEY_PRECISE vec3 d = c.head - c.tail;
  VEY_PRECISE vec3 t_across = t - ray * dot3(t, ray);
  VEY_PRECISE vec3 d_across = d - ray * dot3(d, ray);
  VEY_PRECISE float d2 = length_squared(d_across);
  VEY_PRECISE float lambda = d2 == 0.0f ? 1.0f : clamp(-dot3(t_across, d_across) / d2, 0.0f, 1.0f);
  VEY_PRECISE float rho = length3(t_across + d_across * lambda);
  VEY_PRECISE vec3 x = t + d * lambda;
  float p = view_pixel_size(v, length3(x));
  VEY_PRECISE float r = c.tail_radius + (c.head_radius - c.tail_radius) * lambda;
  VEY_PRECISE float big_r = max(r, least_pixels * p);
  VEY_PRECISE float coverage = clamp((big_r - rho) / p + 0.5f, 0.0f, 1.0f);
  if (!(coverage > 0.0f)) return f;
  VEY_PRECISE float own = view_planar_distance(v, x);
  if (own > planar_depth + min(0.001f * own, 0.5f)) return f;
  VEY_PRECISE float q = clamp(1.0f - rho / big_r, 0.0f, 1.0f);
  f.drawn = true;
  f.lambda = lambda;
  f.coverage = coverage;
  f.falloff = q * q * (3.0f - 2.0f * q);
  f.energy = big_r > 0.0f ? r / big_r : 0.0f;
  f.colour = c.tail_colour * (1.0f - lambda) + c.head_colour * lambda;
  return f;
}

VEY_END

#endif
