/*
 * Hands out rows in power-of-two blocks: take() rounds a request up to its class, then uses a
 * returned block of that class or, failing that, advances the cursor.
 */
#include "vey-render/src/missiles/alloc.hpp"

#include <bit>
#include <limits>

namespace vey_render::missiles::alloc {

std::uint32_t size_class(std::uint32_t n) {
  if (n < 2) return 0;
  // floor(log2(n − 1)) + 1
  return static_cast<std::uint32_t>(std::bit_width(n - 1));
}

Block Ranges::take(std::uint32_t n) {
  const std::uint32_t c = size_class(n);
  if (const auto found = free.find(c); found != free.end() && !found->second.empty()) {
    const std::uint32_t start = found->second.back();
    found->second.pop_back();
    return Block{start, c};
  }
  const std::uint32_t start = cursor;
  // Summed in 64 bits so that passing the 32-bit limit shows instead of wrapping.
  const std::uint64_t end = std::uint64_t{cursor} + (std::uint64_t{1} << c);
  cursor = end > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                           : static_cast<std::uint32_t>(end);
  return Block{start, c};
}

std::uint32_t Ranges::take_slot() { return take(1).start; }

}  // namespace vey_render::missiles::alloc
