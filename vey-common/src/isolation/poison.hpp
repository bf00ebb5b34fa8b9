// A mutex that remembers a panic: a guard released while an exception unwinds through it leaves
// the mutex poisoned, so later holders learn that the data may be half-updated.
//
//     PoisonMutex<Link> link;
//     auto guard = link.lock();
//     if (guard.was_poisoned()) {
//       return std::unexpected(Poisoned{.part = "open link"});
//     }
//     guard->send(…);
//
// Code that must make progress whatever happened uses the data as it is (the poisoned flag is
// information, not a refusal). Paths that must never block for long take the lock with a ladder
// of waits (`try_lock_ladder`).
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "vey-common/src/error/describe.hpp"

namespace vey_common::isolation {

// A lock found poisoned by an earlier panic while it was held; `part` names whose lock it is.
struct Poisoned {
  std::string part;
};
inline auto describe(const Poisoned& p) {
  using namespace error::describing;
  return record("Poisoned", field("part", p.part));
}
constexpr std::string_view escalated_type_name(std::type_identity<Poisoned>) {
  return "vey_common::isolation::Poisoned";
}

template <class T>
class PoisonMutex {
 public:
  class [[nodiscard]] Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          unwinding_at_lock_(other.unwinding_at_lock_),
          was_poisoned_(other.was_poisoned_) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    // An exception that began unwinding after the lock was taken and is still unwinding now went
    // through this guard.
    ~Guard() {
      if (owner_ != nullptr) {
        if (std::uncaught_exceptions() > unwinding_at_lock_) {
          owner_->poisoned_.store(true, std::memory_order_release);
        }
        owner_->mutex_.unlock();
      }
    }

    // True when an earlier holder panicked while holding the lock.
    [[nodiscard]] bool was_poisoned() const noexcept { return was_poisoned_; }

    T& operator*() const noexcept { return owner_->value_; }
    T* operator->() const noexcept { return &owner_->value_; }

   private:
    friend class PoisonMutex;
    explicit Guard(PoisonMutex& owner) noexcept
        : owner_(&owner),
          unwinding_at_lock_(std::uncaught_exceptions()),
          was_poisoned_(owner.poisoned_.load(std::memory_order_acquire)) {}

    PoisonMutex* owner_;
    int unwinding_at_lock_;
    bool was_poisoned_;
  };

  PoisonMutex() = default;
  explicit PoisonMutex(T value) : value_(std::move(value)) {}
  PoisonMutex(const PoisonMutex&) = delete;
  PoisonMutex& operator=(const PoisonMutex&) = delete;

  // Waits as long as it takes.
  Guard lock() {
    mutex_.lock();
    return Guard(*this);
  }

  [[nodiscard]] std::optional<Guard> try_lock() {
    if (!mutex_.try_lock()) {
      return std::nullopt;
    }
    return Guard(*this);
  }

  // Tries at once, then once after each wait in turn; nothing once every try failed.
  [[nodiscard]] std::optional<Guard> try_lock_ladder(std::span<const std::chrono::microseconds> waits) {
    if (auto guard = try_lock()) {
      return guard;
    }
    for (const auto wait : waits) {
      std::this_thread::sleep_for(wait);
      if (auto guard = try_lock()) {
        return guard;
      }
    }
    return std::nullopt;
  }

  [[nodiscard]] bool is_poisoned() const noexcept { return poisoned_.load(std::memory_order_acquire); }

  // For an owner that has repaired the data.
  void clear_poison() noexcept { poisoned_.store(false, std::memory_order_release); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace vey_common::isolation
