#pragma once
// The "materials" rows of the installed kinds: one 64-byte `Material` per material of every kind,
// kinds in KindId order and each kind's in its mesh's order, so a kind's material base is the
// material count of the kinds before it and its texture base is the first base plus the texture
// counts of the kinds before it.
//
//   const auto rows = records(kinds, kFallbackTextures);  // kinds: {mesh, look} per KindId
//
// A material's look is the kind look's entry for its name, else its own; its four texture words
// are the kind's texture base plus the material's texture index, else the fallback slots 0, 2, 1
// and 0. No kinds with materials: no rows (the "materials" buffer then holds the default row).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "shader-common/src/material.hpp"
#include "vey-asset/src/mesh.hpp"
#include "vey-render/src/assets/install_rules.hpp"

namespace vey_render::assets {

// What the rows read of one installed kind; both pointers are never null.
struct MaterialSource {
  const vey_asset::mesh::MeshFile* mesh;
  const std::optional<KindLook>* look;
};

// One row of a material drawn with `look`, its textures counted from `texture_base`.
[[nodiscard]] vey_shader_common::Material record(const vey_asset::mesh::Material& material,
                                                 const vey_asset::look::MaterialLook& look,
                                                 std::uint32_t texture_base);

// Every kind's rows in order, the first kind's textures counted from `first_texture_base`.
[[nodiscard]] std::vector<vey_shader_common::Material> records(std::span<const MaterialSource> kinds,
                                                               std::uint32_t first_texture_base);

}  // namespace vey_render::assets
