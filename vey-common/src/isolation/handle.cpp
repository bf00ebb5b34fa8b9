#include "vey-common/src/isolation/handle.hpp"

#include "vey-common/src/thread/identity.hpp"

#include <thread>

namespace vey_common::isolation {

std::expected<void, SpawnError> spawn_for_process(std::string name, std::function<void()> body) {
  try {
    // FIXME: detached. Its two users, the data-parallel pool's workers and the report writer, loop
    // for the whole process and have no stop, so no owner ends before the process does. Joining
    // them takes a stop for each, run at exit after the last job and the last report (a report
    // written on the way to an abort needs the writer), and an owner that keeps the handles.
    thread::start_named(name, [body = std::move(body)]() mutable { static_cast<void>(isolate([&] { body(); })); })
        .detach();
  } catch (const std::system_error& e) {
    return std::unexpected(SpawnError{std::move(name), refused::Os{error::IoFailure::of(e.code())}});
  }
  return {};
}

}  // namespace vey_common::isolation
