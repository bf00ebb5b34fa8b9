#include "vey-asset/src/prefault.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include "vey-asset/src/large_storage.hpp"

namespace vey_asset::prefault {

void for_writing(std::span<std::uint8_t> bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  if (bytes.size() < kSmallest) return;
  // One write to a byte of each huge page the range touches first. Where the range lies in huge
  // pages, that write's fault maps the whole page, and the fault is handled under a lock of that
  // mapping alone, while the call below holds the process's address-space lock for as long as it
  // clears pages: two workers each mapping their fresh buffers then queued behind each other's
  // clearing (about 1.4 times the wall time here). The call then finds those pages mapped and
  // maps only what the writes left (small pages, or memory that got no huge page). Adding zero
  // atomically is a write that changes no byte.
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::uintptr_t stop = begin + bytes.size();
  for (std::uintptr_t at = begin; at < stop; at = (at | (large_storage::kHugePage - 1)) + 1) {
    __atomic_fetch_add(reinterpret_cast<std::uint8_t*>(at), std::uint8_t{0}, __ATOMIC_RELAXED);
  }
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = begin & ~(page - 1);
  const auto end = (stop + page - 1) & ~(page - 1);
  // A refusal (an older kernel, a mapping that cannot be populated) only leaves the pages to fault
  // on demand, which is what would have happened anyway.
  static_cast<void>(::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE));
#else
  static_cast<void>(bytes);
#endif
}

}  // namespace vey_asset::prefault
