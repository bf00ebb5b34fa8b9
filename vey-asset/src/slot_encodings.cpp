/*
 * `check_slot` asks `accepts` whether a texture's encoding belongs to its slot's pair, and turns a
 * no into a fault that `make` functions can pass on unchanged.
 */
#include "vey-asset/src/slot_encodings.hpp"

namespace vey_asset::texture {

bool accepts(SlotPair pair, TextureEncoding e) {
  switch (pair) {
    case SlotPair::Colour:
      return e == TextureEncoding::Bc7Srgb || e == TextureEncoding::Rgba8Srgb;
    case SlotPair::TwoChannel:
      return e == TextureEncoding::Bc5Unorm || e == TextureEncoding::Rg8;
    case SlotPair::Linear:
      return e == TextureEncoding::Bc7Linear || e == TextureEncoding::Rgba8Linear;
  }
  // Reached only by a value that is none of the enumerators; it accepts nothing.
  return false;
}

std::expected<void, error::DecodeFault> check_slot(std::uint16_t slot, SlotPair pair, const Texture& texture) {
  if (accepts(pair, texture.encoding())) return {};
  return std::unexpected(error::fault::Encoding{.texture = slot, .encoding = texture.encoding()});
}

}  // namespace vey_asset::texture
