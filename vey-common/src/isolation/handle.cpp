#include "vey-common/src/isolation/handle.hpp"

#include "vey-common/src/thread/identity.hpp"

#include <thread>

namespace vey_common::isolation {

std::expected<void, SpawnError> spawn_for_process(std::string name, std::function<void()> body) {
  try {
    thread::start_named(name, [body = std::move(body)]() mutable { static_cast<void>(isolate([&] { body(); })); })
        .detach();
  } catch (const std::system_error& e) {
    return std::unexpected(SpawnError{std::move(name), refused::Os{error::IoFailure::of(e.code())}});
  }
  return {};
}

}  // namespace vey_common::isolation
