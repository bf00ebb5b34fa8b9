/*
 * Draws every stamp from one atomic counter, so calls on different threads get different values.
 */
#include "vey-client/src/play/picture/stamp.hpp"

#include <atomic>

namespace vey_client::play::picture {

std::uint64_t new_stamp() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace vey_client::play::picture
