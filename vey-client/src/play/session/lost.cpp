/*
 * Copies a datagram's first bytes into a fixed array so that a decode loss can carry them.
 */
#include "vey-client/src/play/session/lost.hpp"

#include <algorithm>

namespace vey_client::play::session {

Head head_of(std::span<const std::uint8_t> datagram) noexcept {
  Head head{};
  std::copy_n(datagram.begin(), std::min(datagram.size(), head.size()), head.begin());
  return head;
}

}  // namespace vey_client::play::session
