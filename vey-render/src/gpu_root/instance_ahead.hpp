#pragma once
// The GPU layer's instance, made on a thread of its own from the process's start, so that loading
// the driver overlaps the event loop's and the window's making. On lavapipe the first instance loads
// LLVM's libraries and runs Mesa's processor probe, which moves its thread onto each core in turn
// and waits there for a turn: 0.4 s of the main thread's start at load 15, more under heavier load,
// before any of the build's own work.
//
//   gpu_root::start_instance_ahead();              // the environment final, before the window
//   …
//   auto instance = BuildHooks::system().make_instance();   // the build takes it, or makes one
//
// Threads: start and take from the main thread; the instance is made on the thread
// "instance-ahead", which the take joins (a few hundred milliseconds at most: it never waits on
// anything but the driver's loading).
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "vey-render/src/vk/instance.hpp"
#include "vey-render/src/vk/setup_error.hpp"

namespace vey_render::gpu_root {

inline constexpr std::string_view kInstanceAheadThread = "instance-ahead";

using MadeInstance = std::expected<vk::Instance, vk::SetupError>;

// One instance made by `make` on a thread of its own; taken once.
class InstanceAhead {
 public:
  [[nodiscard]] static InstanceAhead start(std::function<MadeInstance()> make);

  // Waits for the thread: the instance it made, or why it made none.
  [[nodiscard]] MadeInstance take() &&;

  InstanceAhead(InstanceAhead&&) noexcept = default;
  InstanceAhead& operator=(InstanceAhead&&) noexcept = default;
  ~InstanceAhead();  // joins a thread whose instance was never taken

 private:
  InstanceAhead(std::shared_ptr<std::optional<MadeInstance>> made, std::thread thread)
      : made_(std::move(made)), thread_(std::move(thread)) {}

  std::shared_ptr<std::optional<MadeInstance>> made_;  // written by the thread before it ends
  std::thread thread_;
};

// Starts making the process's instance as the build makes it (the debug flag from the markers'
// switch); a start while one is still untaken is ignored.
void start_instance_ahead();

// The instance started ahead, waited for; none when none was started or it was taken already.
[[nodiscard]] std::optional<MadeInstance> take_instance_ahead();

}  // namespace vey_render::gpu_root
