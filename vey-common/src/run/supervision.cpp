#include "vey-common/src/run/supervision.hpp"

#include <algorithm>

namespace vey_common::run {

isolation::record::NoticeWaker notice_waker(std::shared_ptr<runtime::Notify> notice) {
  return [notice = std::move(notice)] { notice->notify_one(); };
}

std::expected<Supervision, SupervisionError> Supervision::build() {
  auto runtime = runtime::Runtime::start();
  if (!runtime) return std::unexpected(supervision_error::Runtime{error::IoFailure::of(runtime.error())});
  auto notice = std::make_shared<runtime::Notify>();
  auto stuck = isolation::record::StuckRecord::make(notice_waker(notice), SUPERVISION_DROP_GRACE);
  // The runtime goes with this frame when the sweeper did not start.
  if (!stuck) return std::unexpected(supervision_error::Spawn{std::move(stuck).error()});
  return Supervision(std::move(*runtime), std::move(*stuck), std::move(notice));
}

std::optional<isolation::record::Stuck> Supervision::end(std::chrono::steady_clock::time_point deadline) && {
  const auto left = std::max(std::chrono::steady_clock::duration::zero(), deadline - std::chrono::steady_clock::now());
  static_cast<void>(runtime_.shutdown(left));
  return stuck_.take();
}

}  // namespace vey_common::run
