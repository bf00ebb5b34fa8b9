// A latest-value cell: a writer replaces the value, a reader sees only the newest one. Neither side
// ever waits for the other beyond a short lock.
//
//     Latest<ClientView> view;
//     main thread:   view.set(next_view);
//     receive task:  if (auto v = view.get()) send_with(*v);
#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace vey_common::runtime {

template <class T>
class Latest {
 public:
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // A copy of the newest value, or none before the first `set`.
  [[nodiscard]] std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

}  // namespace vey_common::runtime
