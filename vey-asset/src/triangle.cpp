#include "vey-asset/src/triangle.hpp"

#include <cmath>

namespace vey_asset::triangle {
namespace {

float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bool finite(vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The closest point of the segment from a to b; a itself when the segment has no length.
vec3 closest_on_segment(vec3 p, vec3 a, vec3 b) {
  const vec3 ab = b - a;
  const float length2 = dot(ab, ab);
  if (!(length2 > 0.0f)) return a;
  float t = dot(p - a, ab) / length2;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return a + ab * t;
}

float distance2(vec3 p, vec3 q) { return dot(p - q, p - q); }

// The closest point of the triangle's three edges: the answer for a triangle without area, whose
// face formula would divide by zero.
vec3 closest_on_edges(vec3 p, const Triangle& tri) {
  vec3 best = closest_on_segment(p, tri.a, tri.b);
  for (const vec3 q : {closest_on_segment(p, tri.b, tri.c), closest_on_segment(p, tri.c, tri.a)}) {
    if (distance2(p, q) < distance2(p, best)) best = q;
  }
  return best;
}

// a × b − c × d, where the product rounding decides a sign that must be exact.
float difference(float a, float b, float c, float d) { return a * b - c * d; }
float difference_wide(float a, float b, float c, float d) {
  return static_cast<float>(double{a} * double{b} - double{c} * double{d});
}

}  // namespace

namespace {

// The Voronoi-region method (Ericson, Real-Time Collision Detection, 5.1.5). Nothing when one of
// its divisions has no length to divide by (an edge of length zero, or a face without area) or
// its answer is not a finite point of the triangle.
std::optional<vec3> by_regions(vec3 p, const Triangle& tri) {
  const vec3 a = tri.a;
  const vec3 b = tri.b;
  const vec3 c = tri.c;
  const vec3 ab = b - a;
  const vec3 ac = c - a;

  const vec3 ap = p - a;
  const float d1 = dot(ab, ap);
  const float d2 = dot(ac, ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return a;

  const vec3 bp = p - b;
  const float d3 = dot(ab, bp);
  const float d4 = dot(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) return b;

  const auto along = [](vec3 from, vec3 edge, float part, float whole) -> std::optional<vec3> {
    if (!(whole > 0.0f)) return std::nullopt;  // an edge of length zero
    const vec3 q = from + edge * (part / whole);
    if (!finite(q)) return std::nullopt;
    return q;
  };

  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return along(a, ab, d1, d1 - d3);

  const vec3 cp = p - c;
  const float d5 = dot(ab, cp);
  const float d6 = dot(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) return c;

  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return along(a, ac, d2, d2 - d6);

  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) {
    return along(b, c - b, d4 - d3, (d4 - d3) + (d5 - d6));
  }

  // Inside the face: weights that are not all of one sign, or a sum of zero, come from a face
  // whose area rounds away.
  const float sum = va + vb + vc;
  if (!(va >= 0.0f && vb >= 0.0f && vc >= 0.0f && sum > 0.0f && std::isfinite(sum))) return std::nullopt;
  const float n = 1.0f / sum;
  const vec3 q = a + ab * (vb * n) + ac * (vc * n);
  if (!finite(q)) return std::nullopt;
  return q;
}

// A triangle whose normal is this short against its edges (sin² of its angle at a) has regions
// too ill-conditioned to trust alone.
constexpr float kThin = 1e-4f;

}  // namespace

vec3 closest_on_triangle(vec3 p, const Triangle& tri) {
  const auto regions = by_regions(p, tri);
  const vec3 ab = tri.b - tri.a;
  const vec3 ac = tri.c - tri.a;
  const vec3 n(ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x);
  if (regions && dot(n, n) > kThin * dot(ab, ab) * dot(ac, ac)) return *regions;
  // A triangle without area (a segment or a point) or close to it: the closest point of its
  // edges, unless the regions found a closer point of the triangle.
  const vec3 edges = closest_on_edges(p, tri);
  if (regions && distance2(p, *regions) < distance2(p, edges)) return *regions;
  return edges;
}

std::optional<TriangleHit> segment_hits_triangle(vec3 o, vec3 d, const Triangle& tri) {
  // The axis along which the segment runs furthest, and the two after it (swapped for a
  // segment running backwards, so the winding is kept).
  int kz = 0;
  if (std::fabs(d.y) > std::fabs(d.x)) kz = 1;
  if (std::fabs(d.z) > std::fmax(std::fabs(d.x), std::fabs(d.y))) kz = 2;
  int kx = (kz + 1) % 3;
  int ky = (kz + 2) % 3;
  if (d[kz] < 0.0f) std::swap(kx, ky);
  if (d[kz] == 0.0f) return std::nullopt;

  const float sx = d[kx] / d[kz];
  const float sy = d[ky] / d[kz];
  const float sz = 1.0f / d[kz];
  const vec3 A = tri.a - o;
  const vec3 B = tri.b - o;
  const vec3 C = tri.c - o;
  const float ax = A[kx] - sx * A[kz];
  const float ay = A[ky] - sy * A[kz];
  const float bx = B[kx] - sx * B[kz];
  const float by = B[ky] - sy * B[kz];
  const float cx = C[kx] - sx * C[kz];
  const float cy = C[ky] - sy * C[kz];

  float u = difference(cx, by, cy, bx);
  float v = difference(ax, cy, ay, cx);
  float w = difference(bx, ay, by, ax);
  if (u == 0.0f) u = difference_wide(cx, by, cy, bx);
  if (v == 0.0f) v = difference_wide(ax, cy, ay, cx);
  if (w == 0.0f) w = difference_wide(bx, ay, by, ax);

  if ((u < 0.0f || v < 0.0f || w < 0.0f) && (u > 0.0f || v > 0.0f || w > 0.0f)) return std::nullopt;
  const float det = u + v + w;
  if (det == 0.0f || std::isnan(det)) return std::nullopt;

  const float az = sz * A[kz];
  const float bz = sz * B[kz];
  const float cz = sz * C[kz];
  const float t = az * u + bz * v + cz * w;
  if (det > 0.0f ? (t < 0.0f || t > det) : (t > 0.0f || t < det)) return std::nullopt;
  if (std::isnan(t)) return std::nullopt;
  return TriangleHit{.t = t / det, .on_edge = u == 0.0f || v == 0.0f || w == 0.0f, .facing = det > 0.0f};
}

}  // namespace vey_asset::triangle
