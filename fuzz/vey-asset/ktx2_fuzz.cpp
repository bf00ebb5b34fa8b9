// The KTX2 reader in both level modes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "vey-asset/src/texture.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)vey_asset::texture::Texture::from_ktx2(bytes, false);
  (void)vey_asset::texture::Texture::from_ktx2(bytes, true);
  return 0;
}
