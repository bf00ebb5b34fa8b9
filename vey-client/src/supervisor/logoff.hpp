#pragma once
// Process-wide cells for an end that does not wait for the main thread (a log-off, a shutdown, a
// stop past its deadline: stop_deadline.hpp): the run's transport, to say goodbye, and the run
// log's closer. The first value set stays.
#include <mutex>
#include <optional>
#include <utility>

#include "vey-common/src/run/run.hpp"
#include "vey-transport/src/client/transport.hpp"

namespace vey_client::logoff {

template <class T>
class OnceCell {
 public:
  // False when a value was set already; `value` is then dropped.
  bool set(T value) {
    std::lock_guard lock(mutex_);
    if (value_) return false;
    value_.emplace(std::move(value));
    return true;
  }
  // A copy of the value; none before it is set.
  [[nodiscard]] std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  [[nodiscard]] bool is_set() const {
    std::lock_guard lock(mutex_);
    return value_.has_value();
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

inline OnceCell<vey_transport::client::ClientTransport> TRANSPORT;
inline OnceCell<vey_common::run::OsEnd> CLOSER;

}  // namespace vey_client::logoff
