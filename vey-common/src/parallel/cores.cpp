#include "vey-common/src/parallel/cores.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace vey_common::parallel {

unsigned cores() noexcept {
  const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
  // A mask as wide as the kernel's largest CPU number, not glibc's fixed 1,024 bits.
  const unsigned width = std::max(machine, 1024u);
  cpu_set_t* mask = CPU_ALLOC(width);
  if (mask == nullptr) return machine;
  const std::size_t bytes = CPU_ALLOC_SIZE(width);
  CPU_ZERO_S(bytes, mask);
  const int allowed = ::sched_getaffinity(0, bytes, mask) == 0 ? CPU_COUNT_S(bytes, mask) : 0;
  CPU_FREE(mask);
  return allowed > 0 ? static_cast<unsigned>(allowed) : machine;
}

}  // namespace vey_common::parallel
