#include "vey-client/src/os/event_loop/event_loop.hpp"

#include <SDL2/SDL.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "vey-client/src/os/event_loop/map.hpp"
#include "vey-client/src/os/event_loop/wait.hpp"

namespace vey_client::os::event_loop {

namespace {

// SDL's video drivers that show no window.
constexpr std::array<std::string_view, 2> kNoWindowDrivers = {"offscreen", "dummy"};
constexpr std::string_view kNoWindowDriver = "no display: SDL's video driver \"{}\" shows no window";

// The window system's default size of a new window, before the app sets its own mode.
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

std::uint32_t user_event_type() {
  // One type for the process: SDL hands out event numbers once and never takes them back.
  static const std::uint32_t type = SDL_RegisterEvents(1);
  return type;
}

void free_payload(const SDL_Event& event) { delete static_cast<detail::UserPayload*>(event.user.data1); }

}  // namespace

namespace detail {

bool ProxyCore::post(std::unique_ptr<UserPayload> payload) {
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  SDL_Event event{};
  event.type = event_type_;
  event.user.data1 = payload.get();
  if (SDL_PushEvent(&event) != 1) return false;  // refused or filtered: `payload` frees it here
  static_cast<void>(payload.release());
  return true;
}

void ProxyCore::close() {
  std::lock_guard lock(mutex_);
  open_ = false;
}

}  // namespace detail

std::expected<std::shared_ptr<Window>, WindowError> ActiveEventLoop::create_window(const WindowAttributes& attributes) {
  Uint32 flags = SDL_WINDOW_VULKAN;
  if (!attributes.visible) flags |= SDL_WINDOW_HIDDEN;
  SDL_Window* raw = SDL_CreateWindow(attributes.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                     kDefaultWidth, kDefaultHeight, flags);
  if (raw == nullptr) return std::unexpected(WindowError{SDL_GetError()});
  std::shared_ptr<Window> window(new Window(raw));
  std::erase_if(windows_, [](const std::weak_ptr<Window>& w) { return w.expired(); });
  windows_.push_back(window);
  return window;
}

std::expected<std::unique_ptr<EventLoopCore>, EventLoopError> EventLoopCore::make() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return std::unexpected(EventLoopError{SDL_GetError()});
  // Without a reachable display SDL settles for a driver that draws nowhere; a game window there
  // would run unseen, so no display means no event loop.
  const std::string_view driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
  if (std::ranges::find(kNoWindowDrivers, driver) != kNoWindowDrivers.end()) {
    EventLoopError error{fmt::format(kNoWindowDriver, driver)};
    SDL_Quit();
    return std::unexpected(std::move(error));
  }
  const std::uint32_t type = user_event_type();
  if (type == static_cast<std::uint32_t>(-1)) {
    EventLoopError error{SDL_GetError()};
    SDL_Quit();
    return std::unexpected(std::move(error));
  }
  return std::unique_ptr<EventLoopCore>(new EventLoopCore(std::make_shared<detail::ProxyCore>(type)));
}

EventLoopCore::~EventLoopCore() {
  proxy_->close();
  // Payloads still queued are ours to free; nobody will read them.
  SDL_Event events[64];
  int got = 0;
  while ((got = SDL_PeepEvents(events, 64, SDL_GETEVENT, proxy_->event_type(), proxy_->event_type())) > 0) {
    for (int i = 0; i < got; ++i) free_payload(events[i]);
  }
  SDL_Quit();
}

void EventLoopCore::dispatch(HandlerBase& handler, const SDL_Event& event) {
  if (event.type == proxy_->event_type()) {
    handler.user_payload(active_, std::unique_ptr<detail::UserPayload>(static_cast<detail::UserPayload*>(event.user.data1)));
    return;
  }
  const auto window = [this](WindowId id) -> std::shared_ptr<Window> {
    for (const auto& weak : active_.windows_) {
      if (auto found = weak.lock(); found && found->id() == id) return found;
    }
    return nullptr;
  };
  const WindowFacts facts{
      .pixels =
          [&](WindowId id) {
            const auto found = window(id);
            return found ? found->inner_size() : window_event::Resized{};
          },
      .scale_factor =
          [&](WindowId id) {
            const auto found = window(id);
            return found ? found->scale_factor() : 1.0;
          },
  };
  mapped_.clear();
  map_event(event, facts, mapped_);
  for (const auto& mapped : mapped_) {
    if (active_.exit_) return;
    if (const auto* one = std::get_if<ForWindow>(&mapped)) {
      handler.window_event(active_, one->window, one->event);
    } else if (const auto* every = std::get_if<ToEveryWindow>(&mapped)) {
      std::vector<WindowId> ids;
      for (const auto& weak : active_.windows_) {
        if (auto each = weak.lock()) ids.push_back(each->id());
      }
      for (WindowId id : ids) {
        if (active_.exit_) return;
        handler.window_event(active_, id, every->event);
      }
    } else {
      handler.device_event(active_, std::get<DeviceEvent>(mapped));
    }
  }
}

bool EventLoopCore::dispatch_redraws(HandlerBase& handler) {
  std::vector<std::shared_ptr<Window>> asked;
  const Instant now = Clock::now();
  for (const auto& weak : active_.windows_) {
    if (auto window = weak.lock(); window && window->take_redraw(now)) asked.push_back(std::move(window));
  }
  for (const auto& window : asked) {
    if (active_.exit_) return false;
    handler.window_event(active_, window->id(), window_event::RedrawRequested{});
  }
  return !active_.exit_;
}

bool EventLoopCore::redraw_pending(Instant now) const {
  for (const auto& weak : active_.windows_) {
    if (auto window = weak.lock(); window && window->redraw_pending(now)) return true;
  }
  return false;
}

std::optional<Instant> EventLoopCore::next_redraw() const {
  std::optional<Instant> earliest;
  for (const auto& weak : active_.windows_) {
    const auto window = weak.lock();
    const auto at = window ? window->redraw_at() : std::nullopt;
    if (at && (!earliest || *at < *earliest)) earliest = at;
  }
  return earliest;
}

std::expected<void, EventLoopError> EventLoopCore::run(HandlerBase& handler) {
  active_.exit_ = false;
  handler.new_events(active_, StartCause::Init);
  if (!active_.exit_) handler.resumed(active_);
  std::optional<SDL_Event> woken_by;
  SDL_Event event;
  while (!active_.exit_) {
    // A wait that ended with an event read the window system as SDL saw fit; any other pass reads
    // it here. The queued events are then taken without reading it again. After a wait, SDL's
    // marker of its last read stays queued, so the next wait hands over what follows it without
    // reading the window system once more per event; a pass that does not wait takes it too.
    const bool after_wait = woken_by.has_value();
    if (woken_by) {
      dispatch(handler, *woken_by);
    } else {
      SDL_PumpEvents();
    }
    woken_by.reset();
    while (!active_.exit_ && SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
      if (after_wait && event.type == SDL_POLLSENTINEL) break;
      if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) break;
      dispatch(handler, event);
    }
    if (active_.exit_ || !dispatch_redraws(handler)) break;
    handler.about_to_wait(active_);
    if (active_.exit_) break;

    const ControlFlow flow = active_.flow_;
    StartCause cause = StartCause::Poll;
    const std::optional<Instant> wake = wake_instant(flow, next_redraw());
    if (redraw_pending(Clock::now())) {
      if (cause_after_wait(flow, Clock::now()) == StartCause::ResumeTimeReached) cause = StartCause::ResumeTimeReached;
    } else if (!wake) {
      if (SDL_WaitEvent(&event) != 1) return std::unexpected(EventLoopError{SDL_GetError()});
      woken_by = event;
      cause = StartCause::WaitCancelled;
    } else {
      const int millis = wait_millis(Clock::now(), *wake);
      if (millis > 0 && SDL_WaitEventTimeout(&event, millis) == 1) woken_by = event;
      cause = cause_after_wait(flow, Clock::now());
    }
    handler.new_events(active_, cause);
  }
  if (woken_by && woken_by->type == proxy_->event_type()) free_payload(*woken_by);
  handler.exiting(active_);
  return {};
}

}  // namespace vey_client::os::event_loop
