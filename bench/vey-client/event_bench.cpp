// A `ClientEvent` posted through the loop's proxy and handed to the supervisor's kind of handler,
// against the bare SDL2 round trip it is built on (SDL_PushEvent, then SDL_WaitEvent). Goal: within
// 1.2× of the bare round trip. Needs an X display (Xvfb).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <utility>

#include "vey-client/src/supervisor/client_event.hpp"

namespace {

using namespace vey_client;

void BareSdlPushThenWait(benchmark::State& state) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  const Uint32 type = SDL_RegisterEvents(1);
  int payload = 0;
  SDL_Event in{};
  in.type = type;
  in.user.data1 = &payload;
  SDL_Event out;
  for (auto _ : state) {
    SDL_PushEvent(&in);
    SDL_WaitEvent(&out);
    benchmark::DoNotOptimize(out.user.data1);
  }
  SDL_Quit();
}
BENCHMARK(BareSdlPushThenWait);

// Each event handed to the handler has the next posted through the proxy once the pass is over,
// so every event wakes the loop from its wait, as a watcher task's event does.
class Relay final : public os::event_loop::ApplicationHandler<supervisor::ClientEvent> {
 public:
  Relay(supervisor::Proxy proxy, benchmark::State& state) : proxy_(std::move(proxy)), state_(state) {}
  void new_events(os::event_loop::ActiveEventLoop&, os::event_loop::StartCause) override {}
  void resumed(os::event_loop::ActiveEventLoop&) override { post(); }
  void window_event(os::event_loop::ActiveEventLoop&, os::event_loop::WindowId, const os::event_loop::WindowEvent&) override {}
  void device_event(os::event_loop::ActiveEventLoop&, const os::event_loop::DeviceEvent&) override {}
  void user_event(os::event_loop::ActiveEventLoop& loop, supervisor::ClientEvent event) override {
    benchmark::DoNotOptimize(event);
    if (state_.KeepRunning()) {
      next_ = true;
    } else {
      loop.exit();
    }
  }
  void about_to_wait(os::event_loop::ActiveEventLoop& loop) override {
    loop.set_control_flow(os::event_loop::control_flow::Wait{});
    if (std::exchange(next_, false)) post();
  }
  void exiting(os::event_loop::ActiveEventLoop&) override {}

 private:
  void post() { proxy_.send(supervisor::client_event::Signal{vey_common::signal::Signal::Terminate}); }
  supervisor::Proxy proxy_;
  benchmark::State& state_;
  bool next_ = false;
};

void ClientEventToItsHandler(benchmark::State& state) {
  auto loop = supervisor::EventLoop::make();
  if (!loop) {
    state.SkipWithError(loop.error().message.c_str());
    return;
  }
  Relay relay(loop->proxy(), state);
  if (!state.KeepRunning()) return;
  static_cast<void>(loop->run(relay));
}
BENCHMARK(ClientEventToItsHandler);

}  // namespace
