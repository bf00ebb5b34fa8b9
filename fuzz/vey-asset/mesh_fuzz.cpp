// The mesh reader and what the installation does next with a file that passes: the node
// transforms, and a triangle tree over the coarsest tier asked a nearest point and the crossings
// of a segment through the bounds. No input may crash, read out of bounds or allocate beyond
// what its bytes justify. Oracle: the same bytes read from a file on disk, part by part, give
// the same error, or the same records, textures and primitives.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "vey-asset/src/mesh.hpp"
#include "vey-asset/src/tree.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/tests/scratch_folder.hpp"

namespace {

void read_from_disk_agrees(std::span<const std::uint8_t> bytes,
                           const std::expected<vey_asset::mesh::MeshFile, vey_asset::error::DecodeError>& decoded) {
  static const vey_common::testing::ScratchFolder folder("mesh-fuzz");
  static std::vector<std::uint8_t> scratch;
  const auto path = folder.path / "mesh";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed here so a write the disk refused (a full disk) stops the run as that, not as the reader
    // disagreeing over a cut-short file.
    out.close();
    if (!out) std::abort();
  }
  const auto read = vey_asset::mesh::MeshFile::read(path, scratch);
  if (read.has_value() != decoded.has_value()) std::abort();
  if (!read) {
    const auto* error = std::get_if<vey_asset::error::DecodeError>(&read.error());
    // By their JSON forms, which keep a NaN's bits: as a float it equals nothing.
    if (error == nullptr || vey_common::error::json(*error) != vey_common::error::json(decoded.error())) std::abort();
    return;
  }
  // Vertices by their bytes: a NaN in a record is kept, and equals nothing as a float.
  const auto& vertices = read->vertices();
  if (vertices.size() != decoded->vertices().size() ||
      (!vertices.empty() && std::memcmp(vertices.data(), decoded->vertices().data(), vertices.size() * sizeof vertices[0]) != 0) ||
      !std::ranges::equal(read->indices(), decoded->indices()) || read->primitives() != decoded->primitives() ||
      read->textures() != decoded->textures()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vey_asset;
  const auto mesh = mesh::MeshFile::decode(std::span<const std::uint8_t>(data, size));
  read_from_disk_agrees(std::span<const std::uint8_t>(data, size), mesh);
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
