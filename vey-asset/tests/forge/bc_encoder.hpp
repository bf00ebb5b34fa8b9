#pragma once
// A small block-compression encoder for the forge's textures: BC7 in mode 6 (one RGBA line per
// 4 × 4 block, 16 steps along it) and BC5 (two BC4 channels, 8 steps each). A BC7 block takes its
// two texels farthest apart as the line's ends (a BC5 channel its lowest and highest) and puts every
// texel at the nearest step of its projection: exact for a solid or two-tone block, within a step
// for a gradient along any one direction. Enough for hull textures that must be valid and
// recognisable, not for photographs.
//
//   auto texels = [](std::uint32_t x, std::uint32_t y) { return Rgba{…}; };
//   Bytes level = bc7_level(64, 64, texels);             // 16 blocks a row, 16 bytes each
//   Bytes normals = bc5_level(64, 64, [](auto x, auto y) { return Rg{128, 128}; });
#include <array>
#include <cstdint>
#include <functional>

#include "vey-asset/tests/forge/bytes.hpp"

namespace vey_asset::forge {

using Rgba = std::array<std::uint8_t, 4>;
using Rg = std::array<std::uint8_t, 2>;

// One BC7 mode-6 block from its two endpoints (seven bits a channel: the low bit of each value is
// replaced by the endpoint's p-bit, which is that of its alpha, so that opaque stays opaque) and a
// 4-bit step per texel, row by row.
// The anchor texel's step is brought below 8 by swapping the endpoints, as the format requires.
[[nodiscard]] std::array<std::uint8_t, 16> bc7_mode6_block(Rgba a, Rgba b, std::array<std::uint8_t, 16> steps);
// One BC4 block from its two endpoints (a > b: eight steps, step 0 = a, 1 = b, then six between)
// and a 3-bit step per texel.
[[nodiscard]] std::array<std::uint8_t, 8> bc4_block(std::uint8_t a, std::uint8_t b, std::array<std::uint8_t, 16> steps);

// A whole level of `width` × `height` texels (multiples of 4, or a side below 4 for the small
// levels of a chain, whose blocks repeat the edge texels).
[[nodiscard]] Bytes bc7_level(std::uint32_t width, std::uint32_t height,
                              const std::function<Rgba(std::uint32_t x, std::uint32_t y)>& texel);
[[nodiscard]] Bytes bc5_level(std::uint32_t width, std::uint32_t height,
                              const std::function<Rg(std::uint32_t x, std::uint32_t y)>& texel);

}  // namespace vey_asset::forge
