#pragma once
// Why a mesh failed its content checks (`MeshFault`), carried inside a `DecodeError` at Checks:
//
//   {"kind": "mesh", "at": "Checks", "fault": {"Mesh": {"BadRange": {"primitive": 0, …}}}}
//
// Counts and indices that come from list lengths are capped at 2^32 − 1.
#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "vey-asset/src/texture_encoding.hpp"
#include "vey-common/src/error/describe.hpp"

namespace vey_asset::error {

namespace mesh_fault {
// The tier list is empty.
struct NoTiers {
  bool operator==(const NoTiers&) const = default;
};
// The primitive list is empty.
struct NoPrimitives {
  bool operator==(const NoPrimitives&) const = default;
};
// The last tier uses no vertices or no indices.
struct EmptyCoarsest {
  std::uint32_t vertices;
  std::uint32_t indices;
  bool operator==(const EmptyCoarsest&) const = default;
};
// A tier uses more vertices or indices than the tier before it.
struct PrefixGrows {
  std::uint32_t tier;
  bool operator==(const PrefixGrows&) const = default;
};
// The first tier uses more vertices or indices than the sections hold.
struct PrefixPastData {
  std::uint32_t vertices;
  std::uint32_t indices;
  std::uint32_t held_vertices;
  std::uint32_t held_indices;
  bool operator==(const PrefixPastData&) const = default;
};
// A coverage is not finite, is below zero, or (after the first tier) is not below the one before.
struct CoverageNotFalling {
  std::uint32_t tier;
  float coverage;
  bool operator==(const CoverageNotFalling&) const = default;
};
// The bounding sphere's centre is not finite, or its radius not a finite number above zero.
struct Bounds {
  std::array<float, 3> centre;
  float radius;
  bool operator==(const Bounds&) const = default;
};
// A primitive does not have exactly one range per tier.
struct RangeCount {
  std::uint32_t primitive;
  std::uint32_t ranges;
  bool operator==(const RangeCount&) const = default;
};
// A range is not whole triangles, runs backwards, or ends past its tier or the index section.
struct BadRange {
  std::uint32_t primitive;
  std::uint32_t tier;
  std::uint32_t start;
  std::uint32_t end;
  bool operator==(const BadRange&) const = default;
};
// An index inside a tier's range is not below the tier's vertex count.
struct IndexPastPrefix {
  std::uint32_t primitive;
  std::uint32_t tier;
  std::uint32_t index;
  bool operator==(const IndexPastPrefix&) const = default;
};
// A primitive names a material past the material list.
struct NoMaterial {
  std::uint32_t primitive;
  std::uint16_t material;
  bool operator==(const NoMaterial&) const = default;
};
// Two materials share a name.
struct RepeatedName {
  std::string name;
  std::uint16_t first;
  std::uint16_t second;
  bool operator==(const RepeatedName&) const = default;
};
// A material names a texture past the texture list.
struct NoTexture {
  std::uint16_t material;
  std::uint16_t texture;
  bool operator==(const NoTexture&) const = default;
};
// A material's texture has an encoding its map does not accept.
struct WrongEncoding {
  std::uint16_t material;
  texture::Map map;
  std::uint16_t texture;
  texture::TextureEncoding encoding;
  bool operator==(const WrongEncoding&) const = default;
};
// A primitive names a node past the node list.
struct NoNode {
  std::uint32_t primitive;
  std::uint16_t node;
  bool operator==(const NoNode&) const = default;
};
// A node's parent does not come before it.
struct ParentAfter {
  std::uint16_t node;
  std::uint16_t parent;
  bool operator==(const ParentAfter&) const = default;
};
// A node's rest transform is not a proper similarity (x axis, y axis, z axis, translation).
struct NodeRest {
  std::uint16_t node;
  std::array<float, 12> rest;
  bool operator==(const NodeRest&) const = default;
};
// More than 1021 textures.
struct Textures {
  std::uint32_t count;
  bool operator==(const Textures&) const = default;
};
// More than 65536 nodes.
struct Nodes {
  std::uint32_t count;
  bool operator==(const Nodes&) const = default;
};
// More than 65536 materials.
struct Materials {
  std::uint32_t count;
  bool operator==(const Materials&) const = default;
};

using namespace vey_common::error::describing;

using vey_common::error::describing::field;  // not the namespace vey_asset::field
[[nodiscard]] inline auto describe(const NoTiers&) { return unit_variant("NoTiers"); }
[[nodiscard]] inline auto describe(const NoPrimitives&) { return unit_variant("NoPrimitives"); }
[[nodiscard]] inline auto describe(const EmptyCoarsest& f) {
  return variant("EmptyCoarsest", field("vertices", f.vertices), field("indices", f.indices));
}
[[nodiscard]] inline auto describe(const PrefixGrows& f) {
  return variant("PrefixGrows", field("tier", f.tier));
}
[[nodiscard]] inline auto describe(const PrefixPastData& f) {
  return variant("PrefixPastData", field("vertices", f.vertices), field("indices", f.indices),
                 field("held_vertices", f.held_vertices), field("held_indices", f.held_indices));
}
[[nodiscard]] inline auto describe(const CoverageNotFalling& f) {
  return variant("CoverageNotFalling", field("tier", f.tier), field("coverage", f.coverage));
}
[[nodiscard]] inline auto describe(const Bounds& f) {
  return variant("Bounds", field("centre", f.centre), field("radius", f.radius));
}
[[nodiscard]] inline auto describe(const RangeCount& f) {
  return variant("RangeCount", field("primitive", f.primitive), field("ranges", f.ranges));
}
[[nodiscard]] inline auto describe(const BadRange& f) {
  return variant("BadRange", field("primitive", f.primitive), field("tier", f.tier),
                 field("start", f.start), field("end", f.end));
}
[[nodiscard]] inline auto describe(const IndexPastPrefix& f) {
  return variant("IndexPastPrefix", field("primitive", f.primitive), field("tier", f.tier),
                 field("index", f.index));
}
[[nodiscard]] inline auto describe(const NoMaterial& f) {
  return variant("NoMaterial", field("primitive", f.primitive), field("material", f.material));
}
[[nodiscard]] inline auto describe(const RepeatedName& f) {
  return variant("RepeatedName", field("name", f.name), field("first", f.first),
                 field("second", f.second));
}
[[nodiscard]] inline auto describe(const NoTexture& f) {
  return variant("NoTexture", field("material", f.material), field("texture", f.texture));
}
[[nodiscard]] inline auto describe(const WrongEncoding& f) {
  return variant("WrongEncoding", field("material", f.material), field("map", f.map),
                 field("texture", f.texture), field("encoding", f.encoding));
}
[[nodiscard]] inline auto describe(const NoNode& f) {
  return variant("NoNode", field("primitive", f.primitive), field("node", f.node));
}
[[nodiscard]] inline auto describe(const ParentAfter& f) {
  return variant("ParentAfter", field("node", f.node), field("parent", f.parent));
}
[[nodiscard]] inline auto describe(const NodeRest& f) {
  return variant("NodeRest", field("node", f.node), field("rest", f.rest));
}
[[nodiscard]] inline auto describe(const Textures& f) {
  return variant("Textures", field("count", f.count));
}
[[nodiscard]] inline auto describe(const Nodes& f) { return variant("Nodes", field("count", f.count)); }
[[nodiscard]] inline auto describe(const Materials& f) {
  return variant("Materials", field("count", f.count));
}
}  // namespace mesh_fault

using MeshFault =
    std::variant<mesh_fault::NoTiers, mesh_fault::NoPrimitives, mesh_fault::EmptyCoarsest,
                 mesh_fault::PrefixGrows, mesh_fault::PrefixPastData,
                 mesh_fault::CoverageNotFalling, mesh_fault::Bounds, mesh_fault::RangeCount,
                 mesh_fault::BadRange, mesh_fault::IndexPastPrefix, mesh_fault::NoMaterial,
                 mesh_fault::RepeatedName, mesh_fault::NoTexture, mesh_fault::WrongEncoding,
                 mesh_fault::NoNode, mesh_fault::ParentAfter, mesh_fault::NodeRest,
                 mesh_fault::Textures, mesh_fault::Nodes, mesh_fault::Materials>;

}  // namespace vey_asset::error
