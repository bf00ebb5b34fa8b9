#pragma once
// A lock for data that one thread, its owner, takes all the time and others seldom (a thread's own
// ring of records, which a failure report reads). The owner's lock is a plain store and a load and
// its unlock a plain store: no locked instruction, which costs a recorded event about a fifth of
// its time. Another thread pays for both sides: it raises its flag and makes every thread of the
// process pass a full barrier (the kernel's membarrier), so that either it sees the owner's flag
// and waits for the owner to leave, or the owner, entering later, sees its flag and stands back.
//
//   OwnerLock lock;
//   { const std::lock_guard held(lock.owner()); … }                // on the owner's thread only
//   auto other = sync::try_lock_ladder(lock.others());              // on any other thread
//
// Where the kernel offers no such barrier (before Linux 4.14, or refused by a sandbox), and under
// ThreadSanitizer, which does not see it, both sides take one spin lock (an exchange) instead.
// Both sides are Lockable (std::lock_guard, std::unique_lock, try_lock_ladder); a thread that
// finds the lock held spins, yielding: holders keep it for a copy, never across a wait.
#include <atomic>
#include <thread>

// gcc says ThreadSanitizer by a macro, clang by a feature.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VEY_OWNER_LOCK_CLANG_TSAN 1
#endif
#endif
#ifndef VEY_OWNER_LOCK_CLANG_TSAN
#define VEY_OWNER_LOCK_CLANG_TSAN 0
#endif

namespace vey_common::sync {

// True when this process may make every one of its threads pass a full barrier (registered once).
[[nodiscard]] bool process_barrier_available() noexcept;
// Every running thread of the process passes a full memory barrier before this returns.
void process_barrier() noexcept;

class OwnerLock {
 public:
  class Owner {
   public:
    void lock() noexcept {
      while (!try_lock()) {
        while (lock_.others_.load(std::memory_order_relaxed)) std::this_thread::yield();
      }
    }
    [[nodiscard]] bool try_lock() noexcept {
      if (!asymmetric()) [[unlikely]] return !lock_.others_.exchange(true, std::memory_order_acquire);
      lock_.owner_.store(true, std::memory_order_relaxed);
      // Only the compiler is kept from moving the load above the store: the other side's barrier
      // orders them for the processor.
      std::atomic_signal_fence(std::memory_order_seq_cst);
      if (!lock_.others_.load(std::memory_order_acquire)) [[likely]] return true;
      lock_.owner_.store(false, std::memory_order_release);
      return false;
    }
    void unlock() noexcept {
      if (!asymmetric()) [[unlikely]] {
        lock_.others_.store(false, std::memory_order_release);
        return;
      }
      lock_.owner_.store(false, std::memory_order_release);
    }

   private:
    friend class OwnerLock;
    explicit Owner(OwnerLock& lock) noexcept : lock_(lock) {}
    OwnerLock& lock_;
  };

  class Others {
   public:
    void lock() noexcept {
      while (!try_lock()) std::this_thread::yield();
    }
    [[nodiscard]] bool try_lock() noexcept {
      if (lock_.others_.exchange(true, std::memory_order_acquire)) return false;
      if (!asymmetric()) return true;
      process_barrier();
      if (!lock_.owner_.load(std::memory_order_acquire)) return true;
      lock_.others_.store(false, std::memory_order_release);
      return false;
    }
    void unlock() noexcept { lock_.others_.store(false, std::memory_order_release); }

   private:
    friend class OwnerLock;
    explicit Others(OwnerLock& lock) noexcept : lock_(lock) {}
    OwnerLock& lock_;
  };

  // The owner's side: on the owner's thread only (one thread at a time, e.g. a new owner once the
  // last one ended).
  [[nodiscard]] Owner& owner() noexcept { return owner_side_; }
  // Every other thread's side.
  [[nodiscard]] Others& others() noexcept { return others_side_; }

 private:
  [[nodiscard]] static bool asymmetric() noexcept {
#if defined(__SANITIZE_THREAD__) || VEY_OWNER_LOCK_CLANG_TSAN
    return false;
#else
    static const bool available = process_barrier_available();
    return available;
#endif
  }

  std::atomic<bool> owner_{false};   // the owner is inside, or about to look at `others_`
  std::atomic<bool> others_{false};  // another thread is inside (or every thread, without the barrier)
  Owner owner_side_{*this};
  Others others_side_{*this};
};

}  // namespace vey_common::sync
