// The test hook that logs what a device makes and records.
#include "vey-render/src/vk/internal.hpp"
#include "vey-render/src/vk/testing.hpp"

namespace vey_render::vk {

void internal::DeviceCore::note(std::string_view what, std::string_view detail) {
  // One relaxed load when no test listens: recording stays as cheap as without the hook.
  if (!logging.load(std::memory_order_relaxed)) return;
  std::shared_ptr<testing::CommandLog> target;
  {
    std::lock_guard lock(log_mutex);
    target = log;
  }
  if (!target) return;
  std::string line(what);
  if (!detail.empty()) {
    line += ' ';
    line += detail;
  }
  std::lock_guard lock(target->mutex);
  target->entries.push_back(std::move(line));
}

void testing::log_commands(const Device& device, std::shared_ptr<CommandLog> log) {
  auto& core = *internal::core_of(device);
  std::lock_guard lock(core.log_mutex);
  core.logging.store(log != nullptr, std::memory_order_relaxed);
  core.log = std::move(log);
}

}  // namespace vey_render::vk
