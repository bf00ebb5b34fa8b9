/*
 * Starts the runtime before the stuck record and, at the end, shuts it down before the last stuck
 * paths are taken, with one shared notice linking the record to whoever waits.
 */
#include "vey-common/src/run/supervision.hpp"

#include <algorithm>

#include "vey-common/src/error/try.hpp"

namespace vey_common::run {

isolation::record::NoticeWaker notice_waker(std::shared_ptr<runtime::Notify> notice) {
  // The closure owns a share of the notice, so the notice lives at least as long as the waker.
  return [notice = std::move(notice)] { notice->notify_one(); };
}

std::expected<Supervision, SupervisionError> Supervision::build() {
  auto runtime = VEY_TRY(runtime::Runtime::start(), [](std::error_code code) {
    return supervision_error::Runtime{error::IoFailure::of(code)};
  });
  auto notice = std::make_shared<runtime::Notify>();
  // The runtime goes with this frame when the sweeper did not start.
  auto stuck = VEY_TRY(isolation::record::StuckRecord::make(notice_waker(notice), kSupervisionDropGrace),
                       [](isolation::SpawnError&& error) { return supervision_error::Spawn{std::move(error)}; });
  return Supervision(std::move(runtime), std::move(stuck), std::move(notice));
}

std::optional<isolation::record::Stuck> Supervision::end(std::chrono::steady_clock::time_point deadline) && {
  // A deadline 2 s in the past gives zero here, not minus 2 s.
  const auto left = std::max(std::chrono::steady_clock::duration::zero(), deadline - std::chrono::steady_clock::now());
  static_cast<void>(runtime_.shutdown(left));
  return stuck_.take();
}

}  // namespace vey_common::run
