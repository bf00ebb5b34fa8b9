// A rock shape's first ray hit at a field placement (the picture's interface that picking casts
// its pointer ray through), against a float64 ray–triangle model in numpy over the same placed
// triangles.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>

#include "vey-client/src/play/assets/shapes.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_client::play::assets::shapes {
namespace {

using vey_shader_common::GridPos;
using vey_shader_common::vec3;
using vey_shader_common::vec4;

// Writes the float's bit pattern, so the Python model reads the exact float32 and not a rounded
// decimal: 1.0f becomes 3f800000. Eight digits at most and the terminator fit the buffer.
std::string hex(float v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", std::bit_cast<std::uint32_t>(v));
  return buffer;
}

// A bumpy ball of 8 rings × 12 segments, radius 40 … 50 model units, with its triangles as text.
vey_asset::mesh::MeshFile bumpy_ball(std::string& triangles) {
  constexpr std::uint32_t rings = 8;
  constexpr std::uint32_t segments = 12;
  // A fixed seed, so a failing shape comes back on the next run with the same standard library.
  std::mt19937 random(12108);
  std::uniform_real_distribution<float> bump(40.0f, 50.0f);
  vey_asset::mesh::MeshParts parts;
  std::vector<vec3> points;
  // Appends to `points` and `parts.vertices` together, so one index names the same vertex in the
  // text and in the mesh. The calls must run pole, rings outward, pole, because `index` computes
  // positions from that order.
  const auto vertex = [&](std::uint32_t ring, std::uint32_t segment) {
    const double theta = std::numbers::pi * ring / rings;
    const double phi = 2.0 * std::numbers::pi * segment / segments;
    const double r = bump(random);
    const vec3 p(float(r * std::sin(theta) * std::cos(phi)), float(r * std::cos(theta)),
                 float(r * std::sin(theta) * std::sin(phi)));
    points.push_back(p);
    parts.vertices.push_back({{p.x, p.y, p.z, 0, 0, 1, 0, 0}});
  };
  vertex(0, 0);
  for (std::uint32_t ring = 1; ring < rings; ++ring) {
    for (std::uint32_t segment = 0; segment < segments; ++segment) vertex(ring, segment);
  }
  vertex(rings, 0);
  // Each pole is a single vertex whatever the segment. The modulo closes a ring: index(2, 12)
  // gives 1 + 12 + 0 = 13, the same as index(2, 0). The last pole is found through
  // `points.size()`, so all 86 vertices must exist before the first call.
  const auto index = [&](std::uint32_t ring, std::uint32_t segment) -> std::uint32_t {
    if (ring == 0) return 0;
    if (ring == rings) return static_cast<std::uint32_t>(points.size() - 1);
    return 1 + (ring - 1) * segments + segment % segments;
  };
  const auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    parts.indices.insert(parts.indices.end(), {a, b, c});
    triangles += "tri";
    for (const std::uint32_t i : {a, b, c}) triangles += ' ' + hex(points[i].x) + ' ' + hex(points[i].y) + ' ' + hex(points[i].z);
    triangles += '\n';
  };
  for (std::uint32_t ring = 0; ring < rings; ++ring) {
    for (std::uint32_t segment = 0; segment < segments; ++segment) {
      // Each cell between two rings is split into two triangles. At a pole two corners of one of
      // them coincide, so that one is left out: 12 + 6 × 24 + 12 = 168 triangles.
      if (ring > 0) triangle(index(ring, segment), index(ring + 1, segment), index(ring, segment + 1));
      if (ring + 1 < rings) triangle(index(ring, segment + 1), index(ring + 1, segment), index(ring + 1, segment + 1));
    }
  }
  const auto count = static_cast<std::uint32_t>(parts.indices.size());
  // The tier and the primitive both span the full index list, so the mesh holds the same triangles
  // as the text.
  parts.tiers.push_back({1.0f, static_cast<std::uint32_t>(parts.vertices.size()), count});
  parts.primitives.push_back({std::nullopt, 0, {{0, count}}});
  parts.nodes.push_back({std::nullopt, vey_asset::mesh::Affine::identity(), 0});
  parts.bounds = {vec3(0, 0, 0), 50.0f};
  return std::move(*vey_asset::mesh::MeshFile::make(std::move(parts)));
}

// Rays from 300 … 700 m away: half aimed within 25 m of the centre (hits), half passing at least
// 130 m from it (misses of a rock of at most 100 m), so no ray grazes an edge.
TEST(Picking, APlacedRocksRayAgreesWithARayTriangleModel) {
  std::string text;
  const RockShape shape = RockShape::of(bumpy_ball(text));
  const picture::RockShape& placed_shape = shape;
  // The rotation is a unit quaternion, and scale 2 turns the radius of 40 … 50 into 80 … 100 m.
  // The x of 134217728 is past 2^24, where a float can't hold every whole number, so positions go
  // to the model as integers.
  const vey_asset::field::RockPlacement placement{
      0, {GridPos{1 << 27, -(1 << 25), 3 << 24}, vec4(0.11624943f, 0.23249885f, 0.3487483f, 0.90044713f)}, 2.0f};
  std::string cases = "place " + std::to_string(placement.pose.position.x) + ' ' +
                      std::to_string(placement.pose.position.y) + ' ' + std::to_string(placement.pose.position.z);
  for (const float q : {placement.pose.rotation.x, placement.pose.rotation.y, placement.pose.rotation.z,
                        placement.pose.rotation.w, placement.scale}) {
    cases += ' ' + hex(q);
  }
  // The triangles are written unplaced, in model units; the model has to apply the placement from
  // the first line itself.
  cases += '\n' + text;

  std::mt19937 random(7);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  // Three normal draws scaled to length one favour no direction. The braces evaluate them left to
  // right, which keeps the sequence fixed.
  const auto unit = [&] {
    double v[3] = {normal(random), normal(random), normal(random)};
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return std::array<double, 3>{v[0] / n, v[1] / n, v[2] / n};
  };
  int hits = 0;
  for (int i = 0; i < 200; ++i) {
    const auto from = unit();
    const double range = 300.0 + 400.0 * uniform(random);
    const auto side = unit();
    const double off = i % 2 == 0 ? 25.0 * uniform(random) : 130.0 + 100.0 * uniform(random);
    // The share of `side` that lies along `from`. Taking it out below leaves an offset at right
    // angles to the line to the centre.
    const double along = side[0] * from[0] + side[1] * from[1] + side[2] * from[2];
    const GridPos start = *placement.pose.position.moved(
        vec3(float(from[0] * range), float(from[1] * range), float(from[2] * range)));
    // Aim from the start: toward the centre plus the sideways offset.
    double to[3];
    for (int k = 0; k < 3; ++k) to[k] = -from[k] * range + (side[k] - along * from[k]) * off;
    const double m = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    const vec3 direction(float(to[0] / m), float(to[1] / m), float(to[2] / m));
    const std::optional<float> hit = placed_shape.placed_ray_m(placement, start, direction);
    hits += hit.has_value();
    // Start and direction are written as passed to the shape, after rounding to grid and float32,
    // so both sides trace the same ray.
    cases += "ray " + std::to_string(start.x) + ' ' + std::to_string(start.y) + ' ' + std::to_string(start.z) + ' ' +
             hex(direction.x) + ' ' + hex(direction.y) + ' ' + hex(direction.z) + " | " + (hit ? hex(*hit) : "none") + '\n';
  }
  // The 100 even rays aim near the centre. The bounds keep the comparison from passing on rays
  // that nearly all hit or nearly all miss.
  EXPECT_GT(hits, 80);
  EXPECT_LT(hits, 120);

  std::string folder = (std::filesystem::temp_directory_path() / "vey-placed-ray.XXXXXX").string();
  // `mkdtemp` replaces the X's in place, so `folder` holds the real name only after this call.
  ASSERT_NE(::mkdtemp(folder.data()), nullptr) << folder;
  const std::string path = folder + "/cases.txt";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // script opens it.
  std::ofstream(path) << cases;
  const std::string command = "/usr/bin/python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") +
                              "/vey-client/tests/play/ui/pick/ray_reference.py " + path;
  // The verdict is the script's exit status. EXPECT lets the test go on to remove the folder after
  // a mismatch.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vey_client::play::assets::shapes
