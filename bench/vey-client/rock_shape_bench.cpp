// The three rock queries on a placed rock of 4096 triangles (a bumpy sphere of radius 50 m at scale
// 2, far from the origin), each beside a scan of every triangle that answers the same question in
// the same model space: the first hit of the ray, the nearest triangle with an inside test by
// crossing parity, and every crossing of the segment. Queries are spread so that about half meet
// the rock.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/bumpy_ball.hpp"
#include "vey-client/src/play/assets/shapes.hpp"

namespace {

using vey_asset::triangle::Triangle;
using vey_client::play::assets::shapes::RockShape;
using vey_shader_common::GridPos;
using vey_shader_common::vec3;
using vey_shader_common::vec4;

// Times three queries of a placed rock against plain loops over its triangles, with both sides
// cycling through the same 256 fixed queries. The shape takes grid positions along with the rock's
// place, rotation and scale, while the scans get points that model() has carried into the rock's
// own space, a conversion that is timed with them. The rock and the queries are built at first use
// and then shared by the benchmarks.
constexpr float kRadius = 50.0f;
constexpr float kScale = 2.0f;
// In grid steps of 1/128 m: 1 << 29 is 4,194,304 m from the origin along x.
constexpr GridPos kAt{1 << 29, -(1 << 28), 3 << 27};
// A unit quaternion, x, y, z, then w: sine and cosine of 22.5°, so a turn of 45° about y. model()
// relies on its unit length.
constexpr vec4 kRotation{0.0f, 0.38268343f, 0.0f, 0.9238795f};

// 2 × 64 × 32 = 4096 triangles.
vey_asset::mesh::MeshFile rock_mesh() { return vey_bench::bumpy_ball(33, 64, 3, 0.8f * kRadius, kRadius); }

const RockShape& rock() {
  static const RockShape shape = RockShape::of(rock_mesh());
  return shape;
}

// The ray queries start at `a`, the signed ones use `a` alone, and the buried ones run from `a` to
// `b`. `direction` is the unit vector from `a` towards `b`.
struct Query {
  GridPos a;
  GridPos b;
  vec3 direction;
};

const std::vector<Query>& queries() {
  static const std::vector<Query> out = [] {
    std::mt19937 random(17);
    // 1.6 × 50 × 2 = 160 m to either side of the centre on each axis, around a rock whose placed
    // radius is 100 m.
    std::uniform_real_distribution<float> offset(-1.6f * kRadius * kScale, 1.6f * kRadius * kScale);
    const auto near = [&] {
      return GridPos{kAt.x + int(offset(random) * 128), kAt.y + int(offset(random) * 128), kAt.z + int(offset(random) * 128)};
    };
    std::vector<Query> q;
    for (int i = 0; i < 256; ++i) {
      const GridPos a = near();
      const GridPos b = near();
      const vec3 d(float(b.x - a.x), float(b.y - a.y), float(b.z - a.z));
      q.push_back({a, b, d / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)});
    }
    return q;
  }();
  return out;
}

// The scans, given model-space values as the queries compute them.
vec3 model(GridPos p) {
  // The centre is subtracted in 64-bit integers, which cannot overflow here, and before the
  // conversion: near 1 << 29 a float moves in steps of 64 grid units, half a metre.
  const vec3 v(float(std::int64_t(p.x) - kAt.x) / 128.0f, float(std::int64_t(p.y) - kAt.y) / 128.0f,
               float(std::int64_t(p.z) - kAt.z) / 128.0f);
  const vec3 u(kRotation.x, kRotation.y, kRotation.z);
  const float w = kRotation.w;
  const float uu = u.x * u.x + u.y * u.y + u.z * u.z;
  const float uv = u.x * v.x + u.y * v.y + u.z * v.z;
  // This is v × u, not u × v, so the sum below turns by the inverse rotation. An offset of (1, 0,
  // 0) m becomes about (0.707, 0, 0.707), and (0.354, 0, 0.354) after the scale.
  const vec3 c(v.y * u.z - v.z * u.y, v.z * u.x - v.x * u.z, v.x * u.y - v.y * u.x);
  return ((w * w - uu) * v + 2.0f * uv * u + 2.0f * w * c) / kScale;
}

std::optional<float> scan_first(vec3 o, vec3 d) {
  std::optional<float> best;
  for (const Triangle& t : rock().tree.triangles()) {
    const auto hit = vey_asset::triangle::segment_hits_triangle(o, d, t);
    if (hit && (!best || hit->t < *best)) best = hit->t;
  }
  return best;
}

// Negative inside, positive outside, in model units; `best` holds a squared distance until the
// end.
float scan_signed(vec3 p) {
  float best = INFINITY;
  int crossings = 0;
  for (const Triangle& t : rock().tree.triangles()) {
    const vec3 q = vey_asset::triangle::closest_on_triangle(p, t);
    const vec3 e = q - p;
    best = std::min(best, e.x * e.x + e.y * e.y + e.z * e.z);
    // The segment has to end outside the rock for the parity to hold. Query points reach at most
    // 80 × √2 ≈ 113 from the centre along model x, so 200 further on is at least 87, past the
    // radius of 50.
    if (vey_asset::triangle::segment_hits_triangle(p, vec3(4 * kRadius, 0, 0), t)) ++crossings;
  }
  return crossings % 2 == 1 ? -std::sqrt(best) : std::sqrt(best);
}

std::size_t scan_crossings(vec3 o, vec3 d) {
  std::vector<vey_asset::triangle::TriangleHit> hits;
  for (const Triangle& t : rock().tree.triangles()) {
    if (const auto hit = vey_asset::triangle::segment_hits_triangle(o, d, t)) hits.push_back(*hit);
  }
  // The order does not alter the returned count; sorting is part of the work being timed.
  std::ranges::sort(hits, [](const auto& x, const auto& y) { return x.t < y.t; });
  return hits.size();
}

void BM_RayTree(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const Query& q = queries()[i++ % queries().size()];
    benchmark::DoNotOptimize(rock().placed_ray_m(kAt, kRotation, q.a, q.direction, kScale));
  }
}
void BM_RayScan(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const Query& q = queries()[i++ % queries().size()];
    // Stretched to four times the way from `a` to `b`, so hits beyond `b` count, as they can for a
    // ray given only a direction.
    benchmark::DoNotOptimize(scan_first(model(q.a), (model(q.b) - model(q.a)) * 4.0f));
  }
}
void BM_SignedTree(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const Query& q = queries()[i++ % queries().size()];
    benchmark::DoNotOptimize(rock().placed_signed_m(kAt, kRotation, q.a, kScale, 1e9f));
  }
}
void BM_SignedScan(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const Query& q = queries()[i++ % queries().size()];
    benchmark::DoNotOptimize(scan_signed(model(q.a)));
  }
}
void BM_BuriedTree(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const Query& q = queries()[i++ % queries().size()];
    benchmark::DoNotOptimize(rock().buried(kAt, kRotation, q.a, q.b, kScale));
  }
}
void BM_BuriedScan(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const Query& q = queries()[i++ % queries().size()];
    // Not stretched, unlike the ray scan: only crossings between `a` and `b` belong to this
    // question.
    benchmark::DoNotOptimize(scan_crossings(model(q.a), model(q.b) - model(q.a)));
  }
}

BENCHMARK(BM_RayTree);
BENCHMARK(BM_RayScan);
BENCHMARK(BM_SignedTree);
BENCHMARK(BM_SignedScan);
BENCHMARK(BM_BuriedTree);
BENCHMARK(BM_BuriedScan);

}  // namespace
