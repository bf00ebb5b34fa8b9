// One manifest file's parse: no text may crash the reader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "vey-asset/src/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)vey_asset::manifest::parse("manifest", std::span<const std::uint8_t>(data, size));
  return 0;
}
