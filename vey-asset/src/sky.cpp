/*
 * Decodes a sky by taking the single texture out of the container, insisting on an empty root, and
 * then checking the encoding before the number of levels. A `SkyFile` is built only once these
 * have passed, so its holders can rely on both.
 */
#include "vey-asset/src/sky.hpp"

#include <algorithm>
#include <limits>

#include "vey-asset/src/file.hpp"

namespace vey_asset::sky {

std::expected<SkyFile, error::DecodeError> SkyFile::decode(std::span<const std::uint8_t> bytes) {
  const file::Parts parts = VEY_TRY(file::read(bytes, kKind));
  auto [texture] = VEY_TRY(parts.textures<1>());
  if (!parts.root_bytes.empty()) return std::unexpected(parts.root_trailing(0));

  const auto checks = [](error::DecodeFault fault) {
    return std::unexpected(error::DecodeError{kKind, error::at::Checks{}, std::move(fault)});
  };
  if (texture.encoding() != texture::TextureEncoding::Rg11b10Float) {
    return checks(error::fault::Encoding{.texture = 0, .encoding = texture.encoding()});
  }
  // The chain runs down to 1×1: 1024×512 needs bit_width(1024) = 11 levels. `Texture` itself
  // allows a shorter chain; a sky does not.
  const std::uint32_t chain = texture::full_chain(texture.width(), texture.height());
  if (texture.levels().size() != chain) {
    const auto found = static_cast<std::uint32_t>(
        std::min<std::size_t>(texture.levels().size(), std::numeric_limits<std::uint32_t>::max()));
    return checks(error::fault::Ktx2{error::ktx2_fault::Levels{.found = found, .expected = chain}});
  }
  return SkyFile(std::move(texture));
}

}  // namespace vey_asset::sky
