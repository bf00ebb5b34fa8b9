/*
 * Builds mesh files: an encoded root, then a vertex section, an index section and the textures,
 * joined by ContainerSpec. box and sphere return a MeshSpec with matching geometry and counts,
 * which a caller may alter before write serialises it. Nothing is checked or recomputed on the
 * way: the counts in the tiers and ranges are written as they stand, even when positions or
 * indices have changed since.
 */
#include "vey-asset/tests/forge/mesh_writer.hpp"

#include <bit>
#include <cmath>

#include "vey-asset/tests/forge/container_writer.hpp"
#include "vey-asset/tests/forge/ktx2_writer.hpp"
#include "vey-asset/tests/forge/root_writer.hpp"

namespace vey_asset::forge {
namespace {

MeshSpec one_piece(std::vector<std::array<float, 3>> positions, std::vector<std::uint32_t> indices,
                   float radius) {
  MeshSpec mesh;
  // Both counts are taken before the vectors are moved into the mesh, after which their sizes
  // could no longer be relied on.
  const auto vertices = static_cast<std::uint32_t>(positions.size());
  const auto count = static_cast<std::uint32_t>(indices.size());
  mesh.tiers = {{.coverage = 1.0f, .vertices = vertices, .indices = count}};
  // The single range spans the whole index list, from 0 up to but not including `count`.
  mesh.primitives = {{.ranges = {{0, count}}}};
  mesh.nodes = {NodeSpec{}};
  mesh.radius = radius;
  mesh.positions = std::move(positions);
  mesh.indices = std::move(indices);
  return mesh;
}

}  // namespace

MeshSpec MeshSpec::box() {
  std::vector<std::array<float, 3>> corners;
  // Bits 0, 1 and 2 of the corner number choose the signs of x, y and z: corner 5 is binary 101,
  // so (1, −1, 1). The index table below relies on this numbering.
  for (int i = 0; i < 8; ++i) corners.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
  // Two triangles per face, wound outwards.
  const std::vector<std::uint32_t> indices{
      0, 2, 1, 1, 2, 3,  // -z
      4, 5, 6, 5, 7, 6,  // +z
      0, 1, 4, 1, 5, 4,  // -y
      2, 6, 3, 3, 6, 7,  // +y
      0, 4, 2, 2, 4, 6,  // -x
      1, 3, 5, 3, 7, 5,  // +x
  };
  // A corner lies √3 from the centre, so this is the smallest sphere around the cube.
  return one_piece(std::move(corners), indices, std::sqrt(3.0f));
}

// Vertex 0 is the +z pole, then come rings − 1 circles of `segments` vertices, then the −z pole.
// With 4 rings and 8 segments that makes 26 vertices and 48 triangles.
MeshSpec MeshSpec::sphere(std::uint32_t rings, std::uint32_t segments, float radius) {
  std::vector<std::array<float, 3>> positions{{0, 0, radius}};
  for (std::uint32_t r = 1; r < rings; ++r) {
    const double polar = M_PI * r / rings;
    for (std::uint32_t s = 0; s < segments; ++s) {
      const double around = 2 * M_PI * s / segments;
      positions.push_back({float(radius * std::sin(polar) * std::cos(around)),
                           float(radius * std::sin(polar) * std::sin(around)), float(radius * std::cos(polar))});
    }
  }
  positions.push_back({0, 0, -radius});
  const auto south = static_cast<std::uint32_t>(positions.size() - 1);
  // Circles count from 1, after the pole at index 0. The modulo closes the seam by sharing
  // vertices: with 8 segments at(2, 8) is 9, the same as at(2, 0).
  const auto at = [&](std::uint32_t ring, std::uint32_t s) { return 1 + (ring - 1) * segments + s % segments; };
  std::vector<std::uint32_t> indices;
  for (std::uint32_t s = 0; s < segments; ++s) {
    indices.insert(indices.end(), {0, at(1, s), at(1, s + 1)});
    // Each four-sided patch between two circles is split into two triangles. With 2 rings there is
    // one circle, so this loop does not run and the two caps meet there.
    for (std::uint32_t r = 1; r + 1 < rings; ++r) {
      indices.insert(indices.end(), {at(r, s), at(r + 1, s), at(r + 1, s + 1)});
      indices.insert(indices.end(), {at(r, s), at(r + 1, s + 1), at(r, s + 1)});
    }
    indices.insert(indices.end(), {at(rings - 1, s), south, at(rings - 1, s + 1)});
  }
  // The extra thousandth leaves room for vertices that rounding puts slightly outside the radius.
  return one_piece(std::move(positions), std::move(indices), radius * 1.001f);
}

Bytes MeshSpec::vertices_bytes() const {
  Bytes out;
  out.reserve(positions.size() * 32);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    for (const float p : positions[i]) put_le(out, std::bit_cast<std::uint32_t>(p), 4);
    // A vertex is 32 bytes: three floats of position, three of normal, two of texture coordinate.
    // The real values need both arrays to reach this vertex; past the end of either, the filler is
    // used.
    if (i < normals.size() && i < uvs.size()) {
      for (const float n : normals[i]) put_le(out, std::bit_cast<std::uint32_t>(n), 4);
      for (const float t : uvs[i]) put_le(out, std::bit_cast<std::uint32_t>(t), 4);
      continue;
    }
    // Filler that keeps the 32-byte stride and depends on the index: vertex 9 gives 9 % 7 = 2, so
    // 0.25, 1.25, 2.25, 3.25 and 4.25.
    for (int k = 0; k < 5; ++k) put_le(out, std::bit_cast<std::uint32_t>(float(i % 7) * 0.125f + float(k)), 4);
  }
  return out;
}

// The encoding carries no field names, so the order of these calls is the format. Lists start with
// their count, and optional values with a presence byte.
Bytes MeshSpec::root() const {
  RootWriter out;
  out.count(tiers.size());
  for (const TierSpec& tier : tiers) out.f32(tier.coverage).u32(tier.vertices).u32(tier.indices);
  out.count(primitives.size());
  for (const PrimitiveSpec& primitive : primitives) {
    if (primitive.material) {
      out.variant(0).u16(*primitive.material);
    } else {
      out.variant(1);
    }
    out.u16(primitive.node).count(primitive.ranges.size());
    for (const auto& [start, end] : primitive.ranges) out.u32(start).u32(end);
  }
  out.count(nodes.size());
  for (const NodeSpec& node : nodes) {
    if (node.parent) {
      out.present().u16(*node.parent);
    } else {
      out.absent();
    }
    for (const float v : node.rest) out.f32(v);
    out.variant(node.role);
  }
  for (const float c : centre) out.f32(c);
  out.f32(radius);
  out.count(materials.size());
  for (const MaterialSpec& material : materials) {
    out.text(material.name);
    for (const float v : material.look) out.f32(v);
    out.boolean(material.double_sided);
    // Each map has its own presence byte, so an absent one still holds its place in this fixed
    // order.
    for (const auto& map : {material.base_colour, material.normal, material.metallic_roughness, material.emissive}) {
      if (map) {
        out.present().u16(*map);
      } else {
        out.absent();
      }
    }
  }
  if (plume) {
    out.present();
    for (const float v : *plume) out.f32(v);
  } else {
    out.absent();
  }
  return out.bytes();
}

Bytes MeshSpec::write() const {
  ContainerSpec spec{.kind = 0, .root = root()};
  // Replacing a section leaves the root untouched, so the tiers' counts then describe geometry
  // that may not be there.
  spec.sections.push_back(vertex_section.value_or(vertices_bytes()));
  if (index_section) {
    spec.sections.push_back(*index_section);
  } else {
    Bytes out;
    out.reserve(indices.size() * 4);
    for (const std::uint32_t index : indices) put_le(out, index, 4);
    spec.sections.push_back(std::move(out));
  }
  spec.sections.insert(spec.sections.end(), textures.begin(), textures.end());
  return spec.write();
}

Bytes plain_texture(std::uint32_t vk_format, std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
  Ktx2Spec spec{.vk_format = vk_format, .width = width, .height = height};
  // dfd_fields must know the format, or write() throws.
  spec.levels = pattern_levels(vk_format, width, height, levels);
  return spec.write();
}

}  // namespace vey_asset::forge
