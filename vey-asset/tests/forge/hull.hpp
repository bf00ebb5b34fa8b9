#pragma once
// The hulls of the "tiny" set: textured ellipsoids of the size of their bodies, with levels of
// detail, so that a picture of the set exercises the mesh reader's texture encodings, tiers and
// materials.
//
//   MeshSpec frigate = hull({30, 6, 6}, {{12, 16, 0.3f}, {8, 10, 0.08f}, {4, 6, 0.02f}});
//   frigate.write();   // one "hull" material with base colour, normal and metallic-roughness maps
//
// The tiers are laid out as the format asks: a coarser tier's vertices and indices come first, so
// that every tier draws from a prefix of both.
#include <array>
#include <cstdint>
#include <vector>

#include "vey-asset/tests/forge/mesh_writer.hpp"

namespace vey_asset::forge {

// One level of detail: a latitude-longitude ellipsoid of `rings` bands and `segments` around, drawn
// while the hull covers at least `coverage` of the view.
struct HullTier {
  std::uint32_t rings;
  std::uint32_t segments;
  float coverage;
};

// An ellipsoid of semi-axes `axes` (metres) with one tier per entry, finest first, and the hull
// material with its three textures.
[[nodiscard]] MeshSpec hull(std::array<float, 3> axes, const std::vector<HullTier>& tiers);

// The hull material's textures, KTX2 files of 64 × 64 texels and their whole mip chain, each
// level the mean of the one above: base colour (BC7 sRGB: warm grey panels of four tones, dark
// seams), normal (BC5: flat, seams tilted) and metallic-roughness (BC7 linear: occlusion in red,
// roughness in green, metal in blue; the seams occluded and rough, the panels mixes towards
// polished metal). The material's look leaves the surface to them: white factors, no emission.
[[nodiscard]] std::array<Bytes, 3> hull_textures();

}  // namespace vey_asset::forge
