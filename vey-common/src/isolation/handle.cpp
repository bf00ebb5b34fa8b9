#include "vey-common/src/isolation/handle.hpp"

#include "vey-common/src/thread/identity.hpp"

#include <thread>

namespace vey_common::isolation {

std::expected<void, SpawnError> spawn_for_process(std::string name, std::function<void()> body) {
  try {
    std::thread worker([name, body = std::move(body)]() mutable {
      thread::set_this_thread_name(name);
      static_cast<void>(isolate([&] { body(); }));
    });
    worker.detach();
  } catch (const std::system_error& e) {
    return std::unexpected(SpawnError{std::move(name), refused::Os{error::IoFailure::of(e.code())}});
  }
  return {};
}

}  // namespace vey_common::isolation
