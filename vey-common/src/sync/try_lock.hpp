#pragma once
// The short try-lock ladder: try at once, again after sleeping 50 µs, once more after sleeping 1 ms,
// then give up. Paths that run inside a frame, a panic or a report never wait longer than that for a
// lock held by another thread.
#include <chrono>
#include <mutex>
#include <thread>

namespace vey_common::sync {

// The lock of `mutex`, or an unowned lock after the three tries failed.
template <class Mutex>
[[nodiscard]] std::unique_lock<Mutex> try_lock_ladder(Mutex& mutex) {
  std::unique_lock lock(mutex, std::try_to_lock);
  if (lock.owns_lock()) {
    return lock;
  }
  std::this_thread::sleep_for(std::chrono::microseconds(50));
  if (lock.try_lock()) {
    return lock;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  (void)lock.try_lock();
  return lock;
}

}  // namespace vey_common::sync
