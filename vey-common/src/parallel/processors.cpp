#include "vey-common/src/parallel/processors.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace vey_common::parallel {

unsigned usable_processors() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  // A mask that cannot be read (a kernel without the call) leaves the online processors' count.
  if (::sched_getaffinity(0, sizeof mask, &mask) != 0) return std::max(1u, std::thread::hardware_concurrency());
  return std::max(1u, static_cast<unsigned>(CPU_COUNT(&mask)));
}

}  // namespace vey_common::parallel
