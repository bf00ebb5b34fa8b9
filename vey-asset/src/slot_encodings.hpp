#pragma once
// The encodings a texture slot of the impostor and rock material files accepts, in three pairs,
// and the check of one slot.
#include <cstdint>
#include <expected>

#include "vey-asset/src/error.hpp"
#include "vey-asset/src/texture.hpp"

namespace vey_asset::texture {

enum class SlotPair : std::uint8_t {
  Colour,      // Bc7Srgb or Rgba8Srgb
  TwoChannel,  // Bc5Unorm or Rg8
  Linear,      // Bc7Linear or Rgba8Linear
};

[[nodiscard]] bool accepts(SlotPair pair, TextureEncoding encoding);

// `Encoding` (slot, the encoding found) unless the slot's texture is in its pair.
[[nodiscard]] std::expected<void, error::DecodeFault> check_slot(std::uint16_t slot, SlotPair pair,
                                                                 const Texture& texture);

}  // namespace vey_asset::texture
