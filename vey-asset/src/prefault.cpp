#include "vey-asset/src/prefault.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace vey_asset::prefault {

void for_writing(std::span<std::uint8_t> bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  if (bytes.size() < kSmallest) return;
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(bytes.data()) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(bytes.data()) + bytes.size() + page - 1) & ~(page - 1);
  // A refusal (an older kernel, a mapping that cannot be populated) only leaves the pages to fault
  // on demand, which is what would have happened anyway.
  static_cast<void>(::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE));
#else
  static_cast<void>(bytes);
#endif
}

}  // namespace vey_asset::prefault
