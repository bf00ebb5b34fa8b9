#include "vey-common/src/isolation/tree.hpp"

#include "vey-common/src/isolation/capture.hpp"
#include "vey-common/src/isolation/depth.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace vey_common::isolation::tree {
namespace detail {

std::unique_ptr<DriverGuards> driver_guards(record::Gone gone, EndGuard<void, TaskError> end) {
  return std::unique_ptr<DriverGuards>(new DriverGuards{std::move(gone), std::move(end)});
}

void keep_until_exit(record::Gone gone) {
  // Constructed first on the thread, so destroyed last at its exit.
  thread_local std::optional<record::Gone> gone_at_exit;
  gone_at_exit.emplace(std::move(gone));
}

void keep_alive(std::shared_ptr<void> value) {
  // Reachable for the rest of the process, never destroyed.
  static auto* mutex = new std::mutex;
  static auto* kept = new std::vector<std::shared_ptr<void>>;
  std::lock_guard lock(*mutex);
  kept->push_back(std::move(value));
}

// The task's driver: the body runs at isolation depth 1 or more, so a panic in it is captured; a
// panic becomes the task's `Panicked` end, a completion its success. Cancellation passes through
// untouched: the frame is then destroyed and the end guard publishes `Aborted`.
asio::awaitable<void> drive(std::unique_ptr<DriverGuards> guards, std::shared_ptr<void> maker,
                            asio::awaitable<void> body) {
  const Depth depth = Depth::raise();
  const CatchBegan began = CatchBegan::now();
  Payload payload;
  bool panicked = false;
  try {
    co_await std::move(body);
  } catch (...) {
    if (runtime::is_cancellation(std::current_exception())) throw;
    payload = current_payload();
    panicked = true;
  }
  body = {};
  maker.reset();
  if (!panicked) {
    guards->end.publish({});
    co_return;
  }
  Panicked caught = began.caught(payload);
  began.drop_caught(std::move(payload));
  guards->end.publish(std::unexpected(task_error::Panicked{std::move(caught)}));
}

}  // namespace detail

std::string_view SpawnTreeNode::segment() const {
  std::string_view path = node_->path;
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool ThreadSpawnTreeNode::sleep(Duration duration) const {
  Instant end = record::checked_add(record::Clock::now(), duration);
  for (;;) {
    if (is_stopped()) return true;
    Instant now = record::Clock::now();
    if (now >= end) return false;
    std::this_thread::sleep_for(std::min<Duration>(end - now, std::chrono::milliseconds(100)));
  }
}

}  // namespace vey_common::isolation::tree
