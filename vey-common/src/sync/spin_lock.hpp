#pragma once
// A lock for data that one thread touches all the time and others seldom: the owner's lock and
// unlock are one exchange and one store, where a mutex makes two calls and two atomic operations.
// A thread that finds it held spins, yielding; holders keep it for a copy, never across a wait.
// It meets the standard Lockable requirements (std::lock_guard, std::unique_lock, try_lock_ladder).
#include <atomic>
#include <thread>

namespace vey_common::sync {

class SpinLock {
 public:
  void lock() noexcept {
    while (held_.exchange(true, std::memory_order_acquire)) {
      while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  [[nodiscard]] bool try_lock() noexcept {
    return !held_.load(std::memory_order_relaxed) && !held_.exchange(true, std::memory_order_acquire);
  }
  void unlock() noexcept { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

}  // namespace vey_common::sync
