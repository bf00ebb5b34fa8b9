// The maths of the distant tiers: camera-facing impostor quads over a kind's octahedral view atlas,
// and the dots a few pixels across. Directions are in the object's frame unless told otherwise.
//
//   quad_half_size(d, r)                half the side of a square that covers a sphere's silhouette
//   quad_axes(towards)                  the square's right and up axes
//   octahedral_uv(n) / octahedral_direction(p)   a direction to [0, 1]² and back (pole on y)
//   view_cells(uv, views)               the atlas's three nearest views and their weights
//   view_direction(cell, views)         the direction a packed atlas cell was rendered from
//   image_axes(n) / plane_uv(...)       where a point lies on a view's image
//   atlas_level / half_texel            the mip level of a footprint, half a texel at that level
//   slab_offset(k, R) / slab_hit(...)   the eight planes of the slab march and the hit test
//   dot_true_size / dot_radius / dot_coverage / dot_brightness   the dot of a tiny object
#ifndef VEY_SHADER_COMMON_IMPOSTOR
#define VEY_SHADER_COMMON_IMPOSTOR

#include "shader-common/src/prelude.hpp"

VEY_BEGIN

// Half the side of a camera-facing square at distance d that covers a sphere of radius r:
// r d / sqrt(d² − r²). Only meaningful for d > r (the caller draws nothing otherwise).
VEY_FN float quad_half_size(float d, float r) {
  VEY_PRECISE float h = (r * d) / sqrt(d * d - r * r);
  return h;
}

struct QuadAxes {
  vec3 right;
  vec3 up;
};

// right = normalise(−towards.z, 0, towards.x), the x axis when that is degenerate (looking
// straight up or down); up = towards × right.
VEY_FN QuadAxes quad_axes(vec3 towards) {
  QuadAxes q;
  q.right = unit_or_zero(vec3(-towards.z, 0.0f, towards.x));
  if (length_squared(q.right) == 0.0f) q.right = vec3(1.0f, 0.0f, 0.0f);
  q.up = cross3(towards, q.right);
  return q;
}

// The sign with zero counted positive: the fold of the octahedral map must send the lower pole
// (0, −1, 0) to a corner, where the plain sign would send it to the upper pole.
VEY_FN float fold_sign(float x) { return x >= 0.0f ? 1.0f : -1.0f; }

// A direction to the octahedron's square [−1, 1]² with the pole on the second axis: (x, z) over
// the 1-norm, folded outwards for a negative y.
VEY_FN vec2 octahedral_square(vec3 n) {
  VEY_PRECISE float s = (abs(n.x) + abs(n.y)) + abs(n.z);
  VEY_PRECISE float px = n.x / s;
  VEY_PRECISE float py = n.z / s;
  if (n.y < 0.0f) {
    VEY_PRECISE float fx = (1.0f - abs(py)) * fold_sign(px);
    VEY_PRECISE float fy = (1.0f - abs(px)) * fold_sign(py);
    return vec2(fx, fy);
  }
  return vec2(px, py);
}

// The same, mapped to [0, 1]².
VEY_FN vec2 octahedral_uv(vec3 n) {
  vec2 p = octahedral_square(n);
  VEY_PRECISE float u = p.x * 0.5f + 0.5f;
  VEY_PRECISE float v = p.y * 0.5f + 0.5f;
  return vec2(u, v);
}

// A point of [−1, 1]² back to its unit direction: normalise(x', 1 − |x| − |y|, y'), with (x', y')
// folded back when |x| + |y| > 1. The atlas's normals are decoded the same way.
VEY_FN vec3 octahedral_direction(vec2 p) {
  VEY_PRECISE float l1 = abs(p.x) + abs(p.y);
  VEY_PRECISE float qx = p.x;
  VEY_PRECISE float qy = p.y;
  if (l1 > 1.0f) {
    qx = (1.0f - abs(p.y)) * fold_sign(p.x);
    qy = (1.0f - abs(p.x)) * fold_sign(p.y);
  }
  VEY_PRECISE float second = 1.0f - l1;
  return unit_or_zero(vec3(qx, second, qy));
}

// Three atlas views around a point of the view map, packed as x | y << 16, with weights summing to 1.
struct ViewCells {
  uint first;
  uint second;
  uint third;
  vec3 weights;
};

VEY_FN uint pack_cell(uint x, uint y) { return x | (y << 16u); }

// `uv` in [0, 1]² scaled by (views − 1) (views at least 2); the cell is its floor clamped to
// 0 … views − 2; the fractions pick the lower triangle (c, c + x, c + y) when fx + fy ≤ 1, else
// the upper (c + 1, c + y, c + x), weighted barycentrically.
VEY_FN ViewCells view_cells(vec2 uv, uint views_per_side) {
  uint views = views_per_side > 2u ? views_per_side : 2u;
  VEY_PRECISE float scale = float(views - 1u);
  VEY_PRECISE float gx = uv.x * scale;
  VEY_PRECISE float gy = uv.y * scale;
  float last = float(views - 2u);
  float cx = floor(gx);
  float cy = floor(gy);
  cx = cx > last ? last : (cx > 0.0f ? cx : 0.0f);
  cy = cy > last ? last : (cy > 0.0f ? cy : 0.0f);
  VEY_PRECISE float fx = gx - cx;
  VEY_PRECISE float fy = gy - cy;
  uint x = uint(cx);
  uint y = uint(cy);
  ViewCells c;
  if (fx + fy <= 1.0f) {
    c.first = pack_cell(x, y);
    c.second = pack_cell(x + 1u, y);
    c.third = pack_cell(x, y + 1u);
    VEY_PRECISE float w0 = (1.0f - fx) - fy;
    c.weights = vec3(w0, fx, fy);
  } else {
    c.first = pack_cell(x + 1u, y + 1u);
    c.second = pack_cell(x, y + 1u);
    c.third = pack_cell(x + 1u, y);
    VEY_PRECISE float w0 = (fx + fy) - 1.0f;
    VEY_PRECISE float w1 = 1.0f - fx;
    VEY_PRECISE float w2 = 1.0f - fy;
    c.weights = vec3(w0, w1, w2);
  }
  return c;
}

// The direction towards the camera that the packed cell (x, y) was rendered from.
VEY_FN vec3 view_direction(uint cell, uint views_per_side) {
  uint views = views_per_side > 2u ? views_per_side : 2u;
  VEY_PRECISE float last = float(views - 1u);
  VEY_PRECISE float x = (float(cell & 0xFFFFu) / last) * 2.0f - 1.0f;
  VEY_PRECISE float y = (float(cell >> 16u) / last) * 2.0f - 1.0f;
  return octahedral_direction(vec2(x, y));
}

struct ImageAxes {
  vec3 a;  // the image's u axis
  vec3 b;  // the image's upward axis (v grows downwards)
};

// a = normalise(up × n), b = n × a, with up the y axis, or z when n is within 0.999 of it. The
// products with up's zero components are left out, so no signed zero depends on the compiler.
VEY_FN ImageAxes image_axes(vec3 n) {
  ImageAxes axes;
  if (abs(n.y) > 0.999f) {
    axes.a = unit_or_zero(vec3(-n.y, n.x, 0.0f));
    VEY_PRECISE float bx = -(n.z * axes.a.y);
    VEY_PRECISE float by = n.z * axes.a.x;
    VEY_PRECISE float bz = n.x * axes.a.y - n.y * axes.a.x;
    axes.b = vec3(bx, by, bz);
  } else {
    axes.a = unit_or_zero(vec3(n.z, 0.0f, -n.x));
    VEY_PRECISE float bx = n.y * axes.a.z;
    VEY_PRECISE float by = n.z * axes.a.x - n.x * axes.a.z;
    VEY_PRECISE float bz = -(n.y * axes.a.x);
    axes.b = vec3(bx, by, bz);
  }
  return axes;
}

// A point of a view's plane (relative to the bounding centre) to the view's image coordinates:
// u = 0.5 + (x · a) / 2R, v = 0.5 − (x · b) / 2R.
VEY_FN vec2 plane_uv(vec3 x, ImageAxes axes, float radius) {
  VEY_PRECISE float twice = 2.0f * radius;
  VEY_PRECISE float u = 0.5f + dot3(x, axes.a) / twice;
  VEY_PRECISE float v = 0.5f - dot3(x, axes.b) / twice;
  return vec2(u, v);
}

// Where the ray o + t d meets the plane x · n = offset: t, or a negative value when the ray runs
// along the plane (|d · n| < 0.0001).
VEY_FN float plane_hit(vec3 o, vec3 d, vec3 n, float offset) {
  VEY_PRECISE float dn = dot3(d, n);
  if (abs(dn) < 0.0001f) return -1.0f;
  VEY_PRECISE float t = (offset - dot3(o, n)) / dn;
  return t;
}

// The mip level of a footprint of `footprint` cell pixels per screen pixel: log2 of it (at least
// 0), at most the last level.
VEY_FN float atlas_level(float footprint, uint mip_levels) {
  float level = log2(footprint > 1.0f ? footprint : 1.0f);
  float last = float(mip_levels > 0u ? mip_levels - 1u : 0u);
  return level < last ? level : last;
}

// Half a texel of a cell at `level`, in cell units: 0.5 / (cell size / 2^ceil(level)).
VEY_FN float half_texel(uint cell_size, float level) {
  VEY_PRECISE float pixels = float(cell_size) / exp2(ceil(level));
  VEY_PRECISE float h = 0.5f / pixels;
  return h;
}

// The k-th of the eight planes of the slab march, k = 0 … 7: R (1 − (k + 0.5) / 4), from 0.875 R
// in front of the centre to 0.875 R behind it.
VEY_FN float slab_offset(uint k, float radius) {
  VEY_PRECISE float o = radius * (1.0f - (float(k) + 0.5f) / 4.0f);
  return o;
}

// A plane at `offset` is inside the surface that the slab texel (front, back) records when
// R (1 − 2 back) − R / 4 ≤ offset ≤ R (1 − 2 front).
VEY_FN bool slab_hit(float offset, float front, float back, float radius) {
  VEY_PRECISE float nearest = radius * (1.0f - 2.0f * front);
  VEY_PRECISE float farthest = radius * (1.0f - 2.0f * back) - radius / 4.0f;
  return offset <= nearest && offset >= farthest;
}

// The true on-screen size in pixels of a sphere of radius r at distance d: 2r × (projection
// scale × viewport height) / 2d.
VEY_FN float dot_true_size(float r, float projection_scale, float viewport_height, float d) {
  VEY_PRECISE float s = (2.0f * r) * (projection_scale * viewport_height) / (2.0f * d);
  return s;
}

// A value clamped to lo … hi, NaN to lo.
VEY_FN float clamp_between(float x, float lo, float hi) { return x > lo ? (x < hi ? x : hi) : lo; }

// The drawn disc's radius in pixels: the true size clamped to 2 … 4 pixels, halved.
VEY_FN float dot_radius(float true_size) { return clamp_between(true_size, 2.0f, 4.0f) / 2.0f; }

// A pixel's coverage at `distance` pixels from the disc's centre: clamp(radius − distance + 0.5, 0, 1).
VEY_FN float dot_coverage(float radius, float distance) {
  VEY_PRECISE float c = (radius - distance) + 0.5f;
  return clamp_between(c, 0.0f, 1.0f);
}

// A disc drawn larger than the object keeps about its light: true² / (clamp(true, 1, 4)² + 1/3)
// when the true size is below the drawn one, else 1.
VEY_FN float dot_brightness(float true_size) {
  float drawn = clamp_between(true_size, 2.0f, 4.0f);
  if (!(true_size < drawn)) return 1.0f;
  float c = clamp_between(true_size, 1.0f, 4.0f);
  VEY_PRECISE float b = (true_size * true_size) / (c * c + 1.0f / 3.0f);
  return b;
}

VEY_END

#endif
