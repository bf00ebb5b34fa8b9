#pragma once
// A view atlas of an ellipsoid hull, baked on the CPU by casting one ray per texel from every view
// of the grid, so that the impostor of a "tiny" hull looks like its mesh from afar.
//
//   ImpostorSpec impostor = ellipsoid_impostor({30, 6, 6}, 8, 32);   // the frigate's
//   impostor.write();
//
// The textures are those the impostor programs read: albedo (a grey of linear 0.25, alpha the
// coverage), the entry normal (octahedral), the slab (front and back offsets along the view) and
// the material (occlusion, roughness, metallic, and in alpha the albedo's luminance L as
// L / (1 + L)), all premultiplied by the coverage; the colour factors (the dot's colour) are that
// grey. Each coarser level averages 2 × 2 texels, so no
// cell bleeds into its neighbour.
#include <array>
#include <cstdint>

#include "vey-asset/tests/forge/small_kinds_writer.hpp"

namespace vey_asset::forge {

// The impostor of the ellipsoid of semi-axes `axes` (metres, about its centre), `grid` views a
// side of `tile` texels each, with as many levels as the tile asks.
[[nodiscard]] ImpostorSpec ellipsoid_impostor(std::array<float, 3> axes, std::uint8_t grid, std::uint16_t tile);

}  // namespace vey_asset::forge
