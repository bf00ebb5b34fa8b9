/*
 * Builds the vertices from one pole to the other, ring by ring, then joins neighbouring rings with
 * triangles and packs everything into a mesh file with one tier, one primitive and one node. The
 * two lambdas share an unwritten contract: index computes positions from the order in which vertex
 * appended them.
 */
#pragma once
// A rock-like mesh for the benchmarks that cast rays at placed rocks: a ball of `rings` × `segments`
// (2 × segments × (rings − 1) triangles) whose vertices lie at seeded random radii in
// [min_radius_m, max_radius_m], so the triangle tree sees an uneven surface rather than a sphere.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <utility>

#include "shader-common/src/glsl.hpp"
#include "vey-asset/src/mesh.hpp"

namespace vey_bench {

inline vey_asset::mesh::MeshFile bumpy_ball(std::uint32_t rings, std::uint32_t segments, std::uint32_t seed,
                                            float min_radius_m, float max_radius_m) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> bump(min_radius_m, max_radius_m);
  vey_asset::mesh::MeshParts parts;
  // Each call draws one random radius, so changing the order of calls changes the shape for a
  // given seed.
  const auto vertex = [&](std::uint32_t ring, std::uint32_t segment) {
    const double theta = std::numbers::pi * ring / rings;
    const double phi = 2.0 * std::numbers::pi * segment / segments;
    const double r = bump(random);
    parts.vertices.push_back({{float(r * std::sin(theta) * std::cos(phi)), float(r * std::cos(theta)),
                               float(r * std::sin(theta) * std::sin(phi)), 0, 0, 1, 0, 0}});
  };
  vertex(0, 0);
  for (std::uint32_t ring = 1; ring < rings; ++ring) {
    for (std::uint32_t segment = 0; segment < segments; ++segment) vertex(ring, segment);
  }
  vertex(rings, 0);
  // Valid only once all vertices exist, since the last pole is found from the size. The modulo
  // closes each ring without a duplicate seam: with 4 rings of 8 segments, index(2, 8) is 9, the
  // same as index(2, 0).
  const auto index = [&](std::uint32_t ring, std::uint32_t segment) -> std::uint32_t {
    if (ring == 0) return 0;
    if (ring == rings) return static_cast<std::uint32_t>(parts.vertices.size() - 1);
    return 1 + (ring - 1) * segments + segment % segments;
  };
  for (std::uint32_t ring = 0; ring < rings; ++ring) {
    for (std::uint32_t segment = 0; segment < segments; ++segment) {
      // Skipped at the first pole, and the other triangle at the last one, because two of its
      // corners would be the same vertex.
      if (ring > 0) parts.indices.insert(parts.indices.end(), {index(ring, segment), index(ring + 1, segment), index(ring, segment + 1)});
      if (ring + 1 < rings) {
        parts.indices.insert(parts.indices.end(),
                             {index(ring, segment + 1), index(ring + 1, segment), index(ring + 1, segment + 1)});
      }
    }
  }
  const auto count = static_cast<std::uint32_t>(parts.indices.size());
  parts.tiers.push_back({1.0f, static_cast<std::uint32_t>(parts.vertices.size()), count});
  parts.primitives.push_back({std::nullopt, 0, {{0, count}}});
  parts.nodes.push_back({std::nullopt, vey_asset::mesh::Affine::identity(), 0});
  // The largest radius that can be drawn serves as the bound, so no vertices need measuring.
  parts.bounds = {vey_shader_common::vec3(0, 0, 0), max_radius_m};
  return std::move(*vey_asset::mesh::MeshFile::make(std::move(parts)));
}

}  // namespace vey_bench
