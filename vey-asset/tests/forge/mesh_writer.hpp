#pragma once
// Writes mesh files from plain numbers and texts, so a test can write values the reader must
// refuse. `MeshSpec::box()` is a sound one-tier, one-node mesh: a 2 m cube of 12 triangles.
//
//   MeshSpec mesh = MeshSpec::box();
//   mesh.tiers.push_back({.coverage = 0.5f, .vertices = 8, .indices = 36});
//   for (auto& p : mesh.primitives) p.ranges.push_back({0, 36});
//   Bytes file = mesh.write();
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vey-asset/tests/forge/bytes.hpp"

namespace vey_asset::forge {

struct TierSpec {
  float coverage = 1.0f;
  std::uint32_t vertices = 0;
  std::uint32_t indices = 0;
};

struct PrimitiveSpec {
  std::optional<std::uint16_t> material;  // none writes surface variant 1
  std::uint16_t node = 0;
  std::vector<std::array<std::uint32_t, 2>> ranges;
};

struct NodeSpec {
  std::optional<std::uint16_t> parent;
  std::array<float, 12> rest{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::uint32_t role = 0;
};

struct MaterialSpec {
  std::string name = "hull";
  std::array<float, 10> look{0.5f, 0.5f, 0.5f, 1, 0, 0.5f, 1, 2, 0, 1};
  bool double_sided = false;
  std::optional<std::uint16_t> base_colour;
  std::optional<std::uint16_t> normal;
  std::optional<std::uint16_t> metallic_roughness;
  std::optional<std::uint16_t> emissive;
};

struct MeshSpec {
  std::vector<TierSpec> tiers;
  std::vector<PrimitiveSpec> primitives;
  std::vector<NodeSpec> nodes;
  std::array<float, 3> centre{};
  float radius = 2.0f;
  std::vector<MaterialSpec> materials;
  std::optional<std::array<float, 5>> plume;

  std::vector<std::array<float, 3>> positions;
  // Each vertex's normal and texture coordinate; while either is empty, the vertices' other five
  // numbers are patterned instead.
  std::vector<std::array<float, 3>> normals;
  std::vector<std::array<float, 2>> uvs;
  std::vector<std::uint32_t> indices;
  std::vector<Bytes> textures;                   // KTX2 files, plain levels

  // Replace a section's bytes whole (a vertex section of 33 bytes).
  std::optional<Bytes> vertex_section;
  std::optional<Bytes> index_section;

  // A 2 m cube centred on the origin: 8 vertices, 36 indices, one tier, one node, one
  // material-less primitive.
  [[nodiscard]] static MeshSpec box();
  // A closed latitude-longitude sphere of `rings` bands (at least 2) and `segments` around (at
  // least 3): 2 × segments × (rings − 1) triangles; one tier, one node, one material-less
  // primitive.
  [[nodiscard]] static MeshSpec sphere(std::uint32_t rings, std::uint32_t segments, float radius);

  [[nodiscard]] Bytes vertices_bytes() const;
  [[nodiscard]] Bytes root() const;
  [[nodiscard]] Bytes write() const;
};

// A plain KTX2 texture of that Vulkan format, side and level count, with patterned levels.
[[nodiscard]] Bytes plain_texture(std::uint32_t vk_format, std::uint32_t width, std::uint32_t height,
                                  std::uint32_t levels);

}  // namespace vey_asset::forge
