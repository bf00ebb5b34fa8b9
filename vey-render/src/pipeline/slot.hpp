#pragma once
// A once-set cell for a built pipeline: empty until a build worker sets it, then fixed for good.
// The main thread reads it without a lock; an empty slot means "not ready yet".
//
//   auto slot = std::make_shared<Slot<vk::ComputePipeline>>();
//   … a worker: slot->set(pipeline) …
//   if (const auto* pipeline = slot->get()) pass.set_pipeline(*pipeline);
#include <atomic>
#include <mutex>
#include <optional>

namespace vey_render::pipeline {

template <class T>
class Slot {
 public:
  // Sets the value unless one is there; false (and `value` dropped) when the slot was already set.
  bool set(T value) {
    std::lock_guard lock(mutex_);
    if (set_.load(std::memory_order_relaxed)) return false;
    value_.emplace(std::move(value));
    set_.store(true, std::memory_order_release);
    return true;
  }
  // The value once set; never waits.
  [[nodiscard]] const T* get() const { return set_.load(std::memory_order_acquire) ? &*value_ : nullptr; }

 private:
  std::mutex mutex_;  // orders concurrent setters only
  std::atomic<bool> set_{false};
  std::optional<T> value_;
};

}  // namespace vey_render::pipeline
