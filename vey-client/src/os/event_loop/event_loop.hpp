#pragma once
// The window-system event loop over SDL2, with the seven hooks of an application handler and a
// user event of type `T` that any thread may post.
//
//   auto loop = VEY_TRY(EventLoop<ClientEvent>::make());     // main thread; SDL_Init
//   EventLoopProxy<ClientEvent> proxy = loop.proxy();         // copy freely, send from any thread
//   proxy.send(ClientEvent{…});                               // false: the loop is gone, dropped
//   auto ended = loop.run(handler);                           // until a hook calls `exit()`
//
// One pass of `run`:
//   new_events(cause) → each queued event (window_event / device_event / user_event)
//   → RedrawRequested once to each window that asked (or whose asked instant has come)
//   → about_to_wait → sleep per control flow, at most until a window's asked redraw instant.
// The first pass calls new_events(Init), then resumed. After a hook asked to exit, the pass stops
// at once, `exiting` runs and `run` returns. A pending redraw makes the loop poll instead of sleep.
//
// SDL is made with SDL_HINT_NO_SIGNAL_HANDLERS: SIGINT and SIGTERM stay the run's own (its
// "signal" task) instead of becoming SDL_QUIT. Only one loop lives per process, on the main thread.
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vey-client/src/os/event_loop/events.hpp"
#include "vey-client/src/os/event_loop/map.hpp"
#include "vey-client/src/os/event_loop/window.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_client::os::event_loop {

// The loop could not be made (SDL_Init failed) or its wait failed; `message` is SDL's text.
struct EventLoopError {
  std::string message;
};
inline auto describe(const EventLoopError& e) {
  using namespace vey_common::error::describing;
  return record("EventLoopError", field("message", e.message));
}

namespace detail {

struct UserPayload {
  virtual ~UserPayload() = default;
};
template <class T>
struct TypedPayload final : UserPayload {
  explicit TypedPayload(T v) : value(std::move(v)) {}
  T value;
};

// Shared by the loop and its proxies: the SDL event type and whether the loop still lives.
class ProxyCore {
 public:
  explicit ProxyCore(std::uint32_t event_type) : event_type_(event_type) {}
  // Pushes the payload as one SDL user event; the payload is freed when the push fails.
  bool post(std::unique_ptr<UserPayload> payload);
  void close();
  [[nodiscard]] std::uint32_t event_type() const noexcept { return event_type_; }

 private:
  std::mutex mutex_;
  bool open_ = true;
  std::uint32_t event_type_;
};

}  // namespace detail

class EventLoopCore;

// What a hook may do to the loop it runs in.
class ActiveEventLoop {
 public:
  void set_control_flow(ControlFlow flow) noexcept { flow_ = flow; }
  [[nodiscard]] const ControlFlow& control_flow() const noexcept { return flow_; }
  void exit() noexcept { exit_ = true; }
  [[nodiscard]] bool exiting() const noexcept { return exit_; }
  // A window; hidden when `attributes.visible` is false. Always made for Vulkan.
  [[nodiscard]] std::expected<std::shared_ptr<Window>, WindowError> create_window(const WindowAttributes& attributes);

 private:
  friend class EventLoopCore;
  ActiveEventLoop() = default;
  ControlFlow flow_ = control_flow::Wait{};
  bool exit_ = false;
  std::vector<std::weak_ptr<Window>> windows_;
};

// The hooks, without the user event's type.
class HandlerBase {
 public:
  virtual ~HandlerBase() = default;
  virtual void new_events(ActiveEventLoop& loop, StartCause cause) = 0;
  virtual void resumed(ActiveEventLoop& loop) = 0;
  virtual void window_event(ActiveEventLoop& loop, WindowId window, const WindowEvent& event) = 0;
  virtual void device_event(ActiveEventLoop& loop, const DeviceEvent& event) = 0;
  virtual void about_to_wait(ActiveEventLoop& loop) = 0;
  virtual void exiting(ActiveEventLoop& loop) = 0;
  virtual void user_payload(ActiveEventLoop& loop, std::unique_ptr<detail::UserPayload> payload) = 0;
};

template <class T>
class ApplicationHandler : public HandlerBase {
 public:
  virtual void user_event(ActiveEventLoop& loop, T event) = 0;

 private:
  void user_payload(ActiveEventLoop& loop, std::unique_ptr<detail::UserPayload> payload) final {
    user_event(loop, std::move(static_cast<detail::TypedPayload<T>&>(*payload).value));
  }
};

class EventLoopCore {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<EventLoopCore>, EventLoopError> make();
  ~EventLoopCore();
  EventLoopCore(const EventLoopCore&) = delete;
  EventLoopCore& operator=(const EventLoopCore&) = delete;

  [[nodiscard]] std::expected<void, EventLoopError> run(HandlerBase& handler);
  [[nodiscard]] const std::shared_ptr<detail::ProxyCore>& proxy() const noexcept { return proxy_; }

 private:
  explicit EventLoopCore(std::shared_ptr<detail::ProxyCore> proxy) : proxy_(std::move(proxy)) {}
  void dispatch(HandlerBase& handler, const SDL_Event& event);
  bool dispatch_redraws(HandlerBase& handler);
  [[nodiscard]] bool redraw_pending(Instant now) const;
  // The earliest instant a window asked to be redrawn at; none when no window did.
  [[nodiscard]] std::optional<Instant> next_redraw() const;

  std::shared_ptr<detail::ProxyCore> proxy_;
  ActiveEventLoop active_;
  std::vector<Mapped> mapped_;  // one event's, kept so that dispatching allocates once
};

template <class T>
class EventLoopProxy {
 public:
  explicit EventLoopProxy(std::shared_ptr<detail::ProxyCore> core) : core_(std::move(core)) {}
  // Any thread. False when the loop is gone or SDL's queue refused the event: it is dropped.
  bool send(T event) const { return core_->post(std::make_unique<detail::TypedPayload<T>>(std::move(event))); }

 private:
  std::shared_ptr<detail::ProxyCore> core_;
};

template <class T>
class EventLoop {
 public:
  [[nodiscard]] static std::expected<EventLoop, EventLoopError> make() {
    return EventLoop(VEY_TRY(EventLoopCore::make()));
  }
  [[nodiscard]] EventLoopProxy<T> proxy() const { return EventLoopProxy<T>(core_->proxy()); }
  [[nodiscard]] std::expected<void, EventLoopError> run(ApplicationHandler<T>& handler) { return core_->run(handler); }

 private:
  explicit EventLoop(std::unique_ptr<EventLoopCore> core) : core_(std::move(core)) {}
  std::unique_ptr<EventLoopCore> core_;
};

}  // namespace vey_client::os::event_loop
