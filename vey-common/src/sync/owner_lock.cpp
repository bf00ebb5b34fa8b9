#include "vey-common/src/sync/owner_lock.hpp"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vey_common::sync {

namespace {

long membarrier(int command) noexcept { return ::syscall(__NR_membarrier, command, 0U, 0); }

}  // namespace

bool process_barrier_available() noexcept {
  const long offered = membarrier(MEMBARRIER_CMD_QUERY);
  if (offered < 0 || (offered & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
  return membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}

void process_barrier() noexcept {
  // Registered by `process_barrier_available`, which every caller asked first; it cannot fail then.
  static_cast<void>(membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED));
}

}  // namespace vey_common::sync
