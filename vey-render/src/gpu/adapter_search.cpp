/*
 * Asks for an adapter once and, after a lost device, keeps asking between jittered waits until one
 * is found, the time is up or a wait reports a stop.
 */
#include "vey-render/src/gpu/adapter_search.hpp"

#include <algorithm>

#include "vey-common/src/backoff.hpp"

namespace vey_render::gpu {

std::expected<vk::Adapter, vk::SetupError> search_adapter(bool after_device_lost,
                                                          std::chrono::steady_clock::time_point start,
                                                          const AdapterSearch& search) {
  auto found = search.request();
  if (found || !after_device_lost) return found;
  auto backoff = search.seed ? vey_common::backoff::Forever(kSearchFirstDelay, kSearchLongestDelay, *search.seed)
                             : vey_common::backoff::Forever(kSearchFirstDelay, kSearchLongestDelay);
  const auto end = start + kSearchWindow;
  for (;;) {
    const auto now = search.now();
    if (now >= end) return found;
    // With 300 ms left, a drawn delay of 800 ms becomes 300 ms; one last request follows before
    // the time check ends the loop.
    const auto delay = std::min<std::chrono::nanoseconds>(backoff.next_delay(), end - now);
    if (search.sleep(delay)) return found;
    found = search.request();
    if (found) return found;
  }
}

}  // namespace vey_render::gpu
