#pragma once
// The window's app as the supervisor drives it: built once when the loop first resumes, inside the
// supervision tree "inner-app", then handed every timed wake, window event and raw mouse motion,
// each behind an isolation boundary that the supervisor puts around the call.
//
//   auto app = builder(BuildContext{node, recorded, window, runtime, launch, transport});
//   std::expected<Step, InnerAppFailure> step = app->window_event(node, event);
//   if (app->session_under_way()) wake at app->latest_wake() + 50 ms
//
// `InnerApp` is the seam between the supervisor and what runs in the window: the window's app
// (app.hpp) or a test's scripted app. Every handler runs
// on the main thread. A failure always ends the run; only the run's end tells an error exit from
// a failure a new process may cure.
#include <expected>
#include <functional>
#include <memory>
#include <variant>

#include "vey-client/src/decide/decide.hpp"
#include "vey-client/src/os/event_loop/events.hpp"
#include "vey-common/src/isolation/capture.hpp"
#include "vey-common/src/isolation/poison.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include "vey-common/src/runtime/runtime.hpp"
#include "vey-render/src/face/failures.hpp"

// Borrowed or shared by the build only: the window (SDL) and the transport (Asio) stay out of the
// files that merely name the seam.
namespace vey_client::command_line {
struct Launch;
}
namespace vey_client::os::event_loop {
class Window;
}
namespace vey_transport::client {
class ClientTransport;
}

namespace vey_client::inner_app {

using vey_client::os::event_loop::Instant;

// The result of a window event.
enum class Step : std::uint8_t {
  Continue,  // the run goes on
  Quit,      // the player quits; the run ends as a quit
};

namespace failure {
struct Exit {  // a failure with its notice (a GPU build that failed, a required pipeline)
  decide::ErrorExit exit;
};
struct Panicked {  // a worker of the app panicked
  vey_common::isolation::Panicked panicked;
};
struct Gpu {  // the GPU failed during a frame
  vey_render::gpu::GpuFailure failure;
};
struct Poisoned {  // a lock of the game root was found poisoned
  vey_common::isolation::Poisoned poisoned;
};
}  // namespace failure

using InnerAppFailure = std::variant<failure::Exit, failure::Panicked, failure::Gpu, failure::Poisoned>;

// The ending of the same name (the supervisor's table of handler outcomes).
[[nodiscard]] decide::Ending ending_of(InnerAppFailure failure);

class InnerApp {
 public:
  virtual ~InnerApp() = default;

  // A timed wake of the loop.
  [[nodiscard]] virtual std::expected<void, InnerAppFailure> idle(const vey_common::isolation::tree::SpawnTreeNode& node) = 0;
  // One window event; a redraw request draws a frame.
  [[nodiscard]] virtual std::expected<Step, InnerAppFailure> window_event(
      const vey_common::isolation::tree::SpawnTreeNode& node, const os::event_loop::WindowEvent& event) = 0;
  // Raw mouse motion, offered to the game.
  virtual void mouse_motion(const os::event_loop::MouseMotion& motion) = 0;

  // While true the loop wakes the app at the latest 50 ms after its latest wake.
  [[nodiscard]] virtual bool session_under_way() const = 0;
  // The instant the latest idle step or frame began.
  [[nodiscard]] virtual Instant latest_wake() const = 0;
  // The run's end hides the window before it stops the app's tree.
  virtual void hide_window() = 0;
};

// What `build` is given, borrowed for the call.
struct BuildContext {
  const vey_common::isolation::tree::SpawnTreeNode& node;  // the root of "inner-app"
  const std::shared_ptr<vey_common::isolation::record::Recorded>& recorded;
  std::shared_ptr<os::event_loop::Window> window;
  vey_common::runtime::RuntimeHandle runtime;
  const command_line::Launch& launch;
  const vey_transport::client::ClientTransport& transport;
};

// Builds the app: it makes the window visible once its first frame is drawn.
using Builder = std::function<std::expected<std::unique_ptr<InnerApp>, InnerAppFailure>(const BuildContext&)>;

}  // namespace vey_client::inner_app
