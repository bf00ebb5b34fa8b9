#pragma once
// The report context: a few facts that other components set and that every failure report
// carries. Only the graphics adapter is ever set in this system; settings and session stay null.
//
//   panic_hook::report_context().adapter.set("lavapipe (Vulkan 1.4), 16 GiB");
//
// Every lock here is taken with the short ladder (try, 50 µs, 1 ms) and given up on, because
// snapshots are taken on panic paths.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "vey-common/src/failure_report/report.hpp"
#include "vey-common/src/sync/try_lock.hpp"

namespace vey_common::panic_hook {

inline constexpr std::string_view kContextLockedWarning = "the report context stayed locked: a field was not set";

namespace detail {
// Logs kContextLockedWarning (kept out of the template so the header needs no logging).
void warn_context_locked();
// Whether `install` has run (set just before the hook's reporters are registered).
bool context_installed() noexcept;
}  // namespace detail

// One settable fact of the report context, absent at first.
template <class T>
class ReportField {
 public:
  // Replaces the value. Does nothing before `install`; drops the value with a warning when the
  // field stays locked through the ladder.
  void set(T value) {
    if (!detail::context_installed()) return;
    auto lock = sync::try_lock_ladder(mutex_);
    if (!lock.owns_lock()) {
      lock = {};
      detail::warn_context_locked();
      return;
    }
    value_ = std::move(value);
  }

  // A copy of the value, or nothing when the lock was not had (the outer optional).
  [[nodiscard]] std::optional<std::optional<T>> copy() const {
    auto lock = sync::try_lock_ladder(mutex_);
    if (!lock.owns_lock()) return std::nullopt;
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

struct ReportContextFields {
  ReportField<std::string> adapter;
  ReportField<std::string> settings;
  ReportField<failure_report::SessionTag> session;
};

// The process's report context.
[[nodiscard]] ReportContextFields& report_context() noexcept;

// `Unset` before `install`; `Locked` when a field's lock was not had; else `Taken`.
[[nodiscard]] failure_report::ContextSnapshot report_context_snapshot();

}  // namespace vey_common::panic_hook
