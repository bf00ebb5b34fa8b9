#pragma once
// Small decoded meshes for the kind tests, built through the mesh file's own content checks.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vey-asset/src/mesh.hpp"

namespace vey_render::assets::testing {

using vey_asset::mesh::Affine;
using vey_asset::mesh::MeshFile;
using vey_shader_common::vec3;

struct MeshShape {
  std::vector<vec3> positions;
  std::vector<std::uint32_t> indices;
  // Coverage of each tier; every tier draws the whole index list.
  std::vector<float> tiers{1.0f};
  std::vector<Affine> nodes{Affine::identity()};
  vec3 centre{};
  float radius = 1.0f;
  std::optional<std::array<float, 5>> plume;
  // The primitive's tier-0 range; the whole list by default.
  std::optional<std::array<std::uint32_t, 2>> first_range;
  std::uint16_t node = 0;
};

inline std::shared_ptr<const MeshFile> mesh_of(const MeshShape& shape) {
  vey_asset::mesh::MeshParts parts;
  const auto vertices = static_cast<std::uint32_t>(shape.positions.size());
  const auto indices = static_cast<std::uint32_t>(shape.indices.size());
  for (const float coverage : shape.tiers) parts.tiers.push_back({coverage, vertices, indices});
  vey_asset::mesh::Primitive primitive{std::nullopt, shape.node, {}};
  for (std::size_t t = 0; t < shape.tiers.size(); ++t) {
    const auto range = t == 0 && shape.first_range ? *shape.first_range : std::array<std::uint32_t, 2>{0, indices};
    primitive.ranges.push_back({range[0], range[1]});
  }
  parts.primitives.push_back(primitive);
  for (std::size_t i = 0; i < shape.nodes.size(); ++i) {
    parts.nodes.push_back({i == 0 ? std::nullopt : std::optional<std::uint16_t>(0), shape.nodes[i], 0});
  }
  for (const vec3 p : shape.positions) parts.vertices.push_back({{p.x, p.y, p.z, 0, 0, 1, 0, 0}});
  parts.indices.assign(shape.indices.begin(), shape.indices.end());
  parts.bounds = {shape.centre, shape.radius};
  if (shape.plume) parts.plume = vey_asset::look::PlumeLook{*shape.plume};
  auto mesh = MeshFile::make(std::move(parts));
  EXPECT_TRUE(mesh.has_value());
  if (!mesh) return nullptr;
  return std::make_shared<const MeshFile>(std::move(*mesh));
}

// A closed box of half extents h around the origin, each face two triangles wound outwards. With
// `front_fan` the +x face is a fan of four triangles around its centre (h.x, 0, 0), listed first,
// so the foremost vertex in triangle order is that centre.
inline MeshShape box_hull(vec3 h, bool front_fan = true) {
  MeshShape shape;
  for (int i = 0; i < 8; ++i) {
    shape.positions.push_back(vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z));
  }
  shape.positions.push_back(vec3(h.x, 0, 0));
  const std::vector<std::array<std::uint32_t, 4>> faces{
      {0, 2, 6, 4},  // -x
      {2, 3, 7, 6},  // +y
      {0, 4, 5, 1},  // -y
      {4, 6, 7, 5},  // +z
      {0, 1, 3, 2},  // -z
  };
  if (front_fan) {
    for (const auto& [a, b] : {std::pair{1u, 3u}, std::pair{3u, 7u}, std::pair{7u, 5u}, std::pair{5u, 1u}}) {
      shape.indices.insert(shape.indices.end(), {8u, a, b});
    }
  } else {
    shape.indices.insert(shape.indices.end(), {1, 3, 7, 1, 7, 5});
  }
  for (const auto& f : faces) shape.indices.insert(shape.indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
  shape.radius = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
  return shape;
}

}  // namespace vey_render::assets::testing
