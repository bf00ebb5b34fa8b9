// The triangle tree over a closed rock-like surface of 100,000 triangles (a sphere of radius
// 50 m): its build, and nearest-point and segment-crossing queries per second, each beside the
// brute-force scan of every triangle that it replaces. `vs_brute` is the tree's query rate over
// the scan's, both timed on the same 32 queries (the first hit against the crossings scan, which
// does the same work).
#include <chrono>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "vey-asset/src/tree.hpp"
#include "vey-asset/tests/forge/mesh_writer.hpp"

namespace {

using vey_asset::tree::TriangleTree;
using vey_asset::triangle::Triangle;
using vey_shader_common::vec3;

constexpr float kRadius = 50.0f;
constexpr float kMaxDistance = 200.0f;  // larger than any query's distance: the scan's full work

const std::vector<Triangle>& rock() {
  static const std::vector<Triangle> triangles = [] {
    // 2 × 250 × 200 triangles.
    const auto mesh = vey_asset::forge::MeshSpec::sphere(201, 250, kRadius);
    std::vector<Triangle> out;
    const auto at = [&](std::uint32_t i) {
      const auto& p = mesh.positions[i];
      return vec3(p[0], p[1], p[2]);
    };
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
      out.push_back({at(mesh.indices[i]), at(mesh.indices[i + 1]), at(mesh.indices[i + 2])});
    }
    return out;
  }();
  return triangles;
}

struct Queries {
  std::vector<vec3> points;
  std::vector<std::pair<vec3, vec3>> segments;  // origin, delta
};

// Points and segment ends spread through the box around the rock, half of them inside it.
const Queries& queries() {
  static const Queries out = [] {
    Queries q;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> place(-1.5f * kRadius, 1.5f * kRadius);
    const auto any = [&] { return vec3(place(random), place(random), place(random)); };
    for (int i = 0; i < 1024; ++i) {
      q.points.push_back(any());
      const vec3 from = any();
      q.segments.emplace_back(from, any() - from);
    }
    return q;
  }();
  return out;
}

// The scans the tree answers for.
float brute_nearest(vec3 p) {
  float best = kMaxDistance * kMaxDistance;
  for (const Triangle& t : rock()) {
    const vec3 d = vey_asset::triangle::closest_on_triangle(p, t) - p;
    best = std::min(best, d.x * d.x + d.y * d.y + d.z * d.z);
  }
  return best;
}
std::size_t brute_crossings(vec3 o, vec3 d) {
  std::size_t hits = 0;
  for (const Triangle& t : rock()) hits += vey_asset::triangle::segment_hits_triangle(o, d, t).has_value();
  return hits;
}

// Queries per second of `ask` over the first 32 queries, asked `rounds` times.
template <class Ask>
double rate(Ask ask, int rounds) {
  constexpr int kCount = 32;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (int i = 0; i < kCount; ++i) benchmark::DoNotOptimize(ask(i));
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return kCount * rounds / took.count();
}

double brute_nearest_rate() {
  static const double scans = rate([](int i) { return brute_nearest(queries().points[i]); }, 1);
  return scans;
}
double brute_crossings_rate() {
  static const double scans = rate(
      [](int i) {
        const auto& [o, d] = queries().segments[i];
        return brute_crossings(o, d);
      },
      1);
  return scans;
}

void tree_build_100k(benchmark::State& state) {
  const auto& triangles = rock();
  for (auto _ : state) {
    TriangleTree tree(triangles);
    benchmark::DoNotOptimize(tree);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * triangles.size()));
}
BENCHMARK(tree_build_100k)->Unit(benchmark::kMillisecond);

// The argument is the maximum distance in metres: 200 holds the whole rock, as the scan does;
// 5 is a probe near the surface.
void tree_nearest_100k(benchmark::State& state) {
  const TriangleTree tree(rock());
  const auto& points = queries().points;
  const auto reach = static_cast<float>(state.range(0));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tree.nearest(points[i++ % points.size()], reach));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  const double tree_rate = rate([&](int k) { return tree.nearest(points[k], reach); }, 200);
  state.counters["vs_brute"] = tree_rate / brute_nearest_rate();
}
BENCHMARK(tree_nearest_100k)->Arg(200)->Arg(5);

void tree_crossings_100k(benchmark::State& state) {
  const TriangleTree tree(rock());
  const auto& segments = queries().segments;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [o, d] = segments[i++ % segments.size()];
    benchmark::DoNotOptimize(tree.crossings(o, d));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  const double tree_rate = rate(
      [&](int k) { return tree.crossings(segments[k].first, segments[k].second); }, 200);
  state.counters["vs_brute"] = tree_rate / brute_crossings_rate();
}
BENCHMARK(tree_crossings_100k);

void tree_first_hit_100k(benchmark::State& state) {
  const TriangleTree tree(rock());
  const auto& segments = queries().segments;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [o, d] = segments[i++ % segments.size()];
    vey_asset::tree::FirstHit first{.origin = o, .delta = d, .max_t = 1.0f};
    tree.walk(first);
    benchmark::DoNotOptimize(first.t);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  const double tree_rate = rate(
      [&](int k) {
        vey_asset::tree::FirstHit first{.origin = segments[k].first, .delta = segments[k].second, .max_t = 1.0f};
        tree.walk(first);
        return first.t;
      },
      200);
  state.counters["vs_brute"] = tree_rate / brute_crossings_rate();
}
BENCHMARK(tree_first_hit_100k);

// The scans themselves, for the record.
void brute_nearest_100k(benchmark::State& state) {
  const auto& points = queries().points;
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(brute_nearest(points[i++ % points.size()]));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(brute_nearest_100k)->Unit(benchmark::kMillisecond);

void brute_crossings_100k(benchmark::State& state) {
  const auto& segments = queries().segments;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [o, d] = segments[i++ % segments.size()];
    benchmark::DoNotOptimize(brute_crossings(o, d));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(brute_crossings_100k)->Unit(benchmark::kMillisecond);

}  // namespace
