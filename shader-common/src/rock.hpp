// The rock material's world-space projection: rocks have no texture coordinates, so the base
// colour and normal map are projected along the surface's dominant axis, at a base and a detail
// tile length. The camera's grid position enters modulo the tile length, so the pattern stays on
// the rock while the camera moves and the float coordinates stay small.
//
//   rock_axis(n)                 0, 1 or 2: the dominant axis of |n| (ties go to x, then y)
//   rock_frame(n, U, V)          the projection's two axes on that plane
//   grid_remainder(c, tile)      the non-negative remainder of a grid coordinate
//   rock_uv(camera, tile, P, U, V)   the texture coordinates of camera-relative P
//   rock_mapped_normal(N, U, V, base_rg, detail_rg)   the two normal maps' tilt of N
//   rock_albedo(base, detail, scale)
#ifndef VEY_SHADER_COMMON_ROCK
#define VEY_SHADER_COMMON_ROCK

#include "shader-common/src/prelude.hpp"

VEY_BEGIN

// The detail projection's grid offset, in 1/128 m, so the two tilings do not line up.
const int kRockDetailOffsetX = 17536;
const int kRockDetailOffsetY = 116608;
const int kRockDetailOffsetZ = 55424;
const float kRockNormalStrength = 0.7f;
const float kRockRoughness = 0.92f;

VEY_FN uint rock_axis(vec3 n) {
  float ax = abs(n.x);
  float ay = abs(n.y);
  float az = abs(n.z);
  if (ax >= ay && ax >= az) return 0u;
  if (ay >= az) return 1u;
  return 2u;
}

VEY_FN float rock_sign(float x) { return x < 0.0f ? -1.0f : 1.0f; }

VEY_FN void rock_frame(vec3 n, VEY_OUT(vec3) u, VEY_OUT(vec3) v) {
  uint axis = rock_axis(n);
  if (axis == 0u) {
    u = vec3(0.0f, 0.0f, -rock_sign(n.x));
    v = vec3(0.0f, 1.0f, 0.0f);
  } else if (axis == 1u) {
    u = vec3(rock_sign(n.y), 0.0f, 0.0f);
    v = vec3(0.0f, 0.0f, -1.0f);
  } else {
    u = vec3(rock_sign(n.z), 0.0f, 0.0f);
    v = vec3(0.0f, 1.0f, 0.0f);
  }
}

// c mod tile in 0 … tile − 1 (a tile below 1 counts as 1, never a division by zero); GLSL leaves %
// of negative operands undefined, so a negative c goes through its magnitude.
VEY_FN int grid_remainder(int c, int tile) {
  uint t = tile > 1 ? uint(tile) : 1u;
  if (c >= 0) return int(uint(c) % t);
  uint m = uint(-(c + 1)) % t;  // c = −(m + 1) mod t
  return int(t - 1u - m);
}

// Q = ((C mod T) / 128 + P) / (T / 128) per axis; uv = (Q·U, −(Q·V)).
VEY_FN vec2 rock_uv(Int3 camera, int tile, vec3 p, vec3 u, vec3 v) {
  int t = tile > 1 ? tile : 1;
  VEY_PRECISE float metres = float(t) / 128.0f;
  VEY_PRECISE vec3 q = vec3((float(grid_remainder(camera.x, t)) / 128.0f + p.x) / metres,
                            (float(grid_remainder(camera.y, t)) / 128.0f + p.y) / metres,
                            (float(grid_remainder(camera.z, t)) / 128.0f + p.z) / metres);
  VEY_PRECISE float s = dot3(q, u);
  VEY_PRECISE float r = -dot3(q, v);
  return vec2(s, r);
}

VEY_FN Int3 rock_detail_camera(Int3 camera) {
  Int3 c;
  c.x = wrapping_add(camera.x, kRockDetailOffsetX);
  c.y = wrapping_add(camera.y, kRockDetailOffsetY);
  c.z = wrapping_add(camera.z, kRockDetailOffsetZ);
  return c;
}

// The two normal maps' red and green summed as tilts along U and V; N when the result degenerates.
VEY_FN vec3 rock_mapped_normal(vec3 n, vec3 u, vec3 v, vec2 base_rg, vec2 detail_rg) {
  VEY_PRECISE float tu = ((2.0f * base_rg.x - 1.0f) + (2.0f * detail_rg.x - 1.0f)) * kRockNormalStrength;
  VEY_PRECISE float tv = ((2.0f * base_rg.y - 1.0f) + (2.0f * detail_rg.y - 1.0f)) * kRockNormalStrength;
  VEY_PRECISE vec3 p = vec3((n.x + u.x * tu) + v.x * tv, (n.y + u.y * tu) + v.y * tv, (n.z + u.z * tu) + v.z * tv);
  vec3 m = unit_or_zero(p);
  if (length_squared(m) > 0.5f) return m;
  return n;
}

VEY_FN vec3 rock_albedo(vec3 base, vec3 detail, float scale) {
  VEY_PRECISE vec3 a = vec3((0.5f * (base.x + detail.x)) * scale, (0.5f * (base.y + detail.y)) * scale,
                            (0.5f * (base.z + detail.z)) * scale);
  return a;
}

VEY_END

#endif
