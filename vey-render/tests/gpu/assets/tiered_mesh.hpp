#pragma once
// A mesh of three tiers over 6, 4 and 3 vertices and 12, 6 and 3 indices, through the mesh file's
// own checks.
#include <stdexcept>

#include "vey-asset/src/mesh.hpp"

namespace vey_render::assets::testing {

inline vey_asset::mesh::MeshFile three_tiers() {
  vey_asset::mesh::MeshParts parts;
  parts.tiers = {{1.0f, 6, 12}, {0.5f, 4, 6}, {0.25f, 3, 3}};
  parts.primitives = {{std::nullopt, 0, {{0, 12}, {0, 6}, {0, 3}}}};
  parts.nodes = {{std::nullopt, vey_asset::mesh::Affine::identity(), 0}};
  for (int v = 0; v < 6; ++v) parts.vertices.push_back({{float(v), 0, 0, 0, 0, 1, 0, 0}});
  parts.indices = {0, 1, 2, 0, 2, 3, 1, 3, 4, 2, 4, 5};
  parts.bounds = {vey_shader_common::vec3(0), 5.0f};
  auto mesh = vey_asset::mesh::MeshFile::make(std::move(parts));
  if (!mesh) throw std::runtime_error("the test mesh did not pass its checks");
  return std::move(*mesh);
}

}  // namespace vey_render::assets::testing
