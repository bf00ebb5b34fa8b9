// "pipelines.bin" from any bytes: the check passes exactly when the first eight bytes, little-endian,
// are the FNV-1a 64 of the rest (computed here independently), and the payload is the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "vey-render/src/pipeline/cache_format.hpp"

using namespace vey_render::pipeline::cache;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const auto checked = check_pipelines(file);
  bool valid = false;
  if (size >= 8) {
    std::uint64_t stored = 0;
    for (int i = 7; i >= 0; --i) stored = stored << 8 | data[i];
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (std::size_t i = 8; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001b3u;
    valid = hash == stored;
  }
  if (checked.has_value() != valid) std::abort();
  if (checked && (checked->bytes.size() != size - 8 ||
                  !std::equal(checked->bytes.begin(), checked->bytes.end(), data + 8))) {
    std::abort();
  }
  return 0;
}
