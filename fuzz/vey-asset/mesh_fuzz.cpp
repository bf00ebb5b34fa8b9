// The mesh reader and what the installation does next with a file that passes: the node
// transforms, and a triangle tree over the coarsest tier asked a nearest point and the crossings
// of a segment through the bounds. No input may crash, read out of bounds or allocate beyond
// what its bytes justify.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vey-asset/src/mesh.hpp"
#include "vey-asset/src/tree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vey_asset;
  const auto mesh = mesh::MeshFile::decode(std::span<const std::uint8_t>(data, size));
  if (!mesh) return 0;
  (void)mesh->model_from_node();

  // Every index of a tier's ranges is below that tier's vertex count once the checks passed.
  const std::size_t tier = mesh->tiers().size() - 1;
  const auto& vertices = mesh->vertices();
  const auto& indices = mesh->indices();
  std::vector<triangle::Triangle> triangles;
  for (const auto& primitive : mesh->primitives()) {
    const auto range = primitive.ranges[tier];
    for (std::uint32_t i = range.start; i < range.end; i += 3) {
      triangles.push_back({vertices[indices[i]].position(), vertices[indices[i + 1]].position(),
                           vertices[indices[i + 2]].position()});
    }
  }
  const tree::TriangleTree tree(triangles);
  const auto& bounds = mesh->bounds();
  (void)tree.nearest(bounds.centre, bounds.radius);
  const vey_shader_common::vec3 reach(bounds.radius, bounds.radius * 0.5f, bounds.radius * 0.25f);
  (void)tree.crossings(bounds.centre - reach, reach * 2.0f);
  return 0;
}
