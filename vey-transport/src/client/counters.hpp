#pragma once
// What the receive task refused, counted for the life of the transport; never reset.
#include <atomic>
#include <cstdint>

namespace vey_transport::client {

struct Counters {
  // Datagrams that do not parse or are of a client's type, payload heads and goodbyes that do not decode.
  std::atomic<std::uint64_t> rejected{0};
  // Transport datagrams while no link is open, or for another session index.
  std::atomic<std::uint64_t> stray{0};
  // Transport datagrams too old for the replay window, or already received.
  std::atomic<std::uint64_t> replayed{0};
  // Transport datagrams that fail to decrypt, and handshake responses that fail.
  std::atomic<std::uint64_t> unopened{0};
  // Connection-refused errors while idle or live.
  std::atomic<std::uint64_t> refused{0};
  // Other receive errors while idle.
  std::atomic<std::uint64_t> receive_errors{0};

  static void add(std::atomic<std::uint64_t>& counter) { counter.fetch_add(1, std::memory_order_relaxed); }
};

}  // namespace vey_transport::client
