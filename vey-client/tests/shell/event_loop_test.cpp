// The event loop's arithmetic and its mapping of SDL events, and the real loop under X11: user
// events from other threads, redraws once per pass, timed wakes, and SDL kept off the signals.
#include "vey-client/src/os/event_loop/event_loop.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "vey-client/src/os/event_loop/map.hpp"
#include "vey-client/src/os/event_loop/wait.hpp"
#include "vey-common/tests/helpers/environment_variable.hpp"

namespace vey_client::os::event_loop {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;

TEST(WaitMillis, RoundsUpToWholeMillisecondsAndStopsAtTheInstant) {
  // The instants are fixed offsets from the clock's epoch and no clock is read, so the result does
  // not depend on how fast the test runs.
  const Instant t0{std::chrono::hours(1)};
  struct Case {
    // The cases convert from nanosecond literals implicitly, which compiles only while the clock's
    // tick is at least that fine.
    Clock::duration left;
    int millis;
  };
  // A remainder below a millisecond must count as a whole one: 1 ns cut down to 0 would end the
  // wait before the instant. An instant already passed gives 0 and not a negative number. A
  // hundred years is about 3.15e12 ms, far above INT_MAX, so the result is held at INT_MAX where a
  // plain cast would lose the value.
  for (const Case& c : {Case{-5ms, 0}, Case{0ns, 0}, Case{1ns, 1}, Case{999'999ns, 1}, Case{1ms, 1},
                        Case{1ms + 1ns, 2}, Case{50ms, 50}, Case{std::chrono::hours(24 * 365 * 100), INT_MAX}}) {
    EXPECT_EQ(wait_millis(t0, t0 + c.left), c.millis) << c.left.count();
  }
}

TEST(CauseAfterWait, TheInstantIsReachedOnlyWhenNowIsAtOrPastIt) {
  const Instant at{std::chrono::hours(1)};
  const ControlFlow until = control_flow::WaitUntil{at};
  // One nanosecond short of the instant is still an early wake, while the instant itself already
  // counts as reached.
  EXPECT_EQ(cause_after_wait(until, at - 1ns), StartCause::WaitCancelled);
  EXPECT_EQ(cause_after_wait(until, at), StartCause::ResumeTimeReached);
  EXPECT_EQ(cause_after_wait(until, at + 1ns), StartCause::ResumeTimeReached);
  // A plain Wait carries no instant, so the same `now` that ends the timed wait above is here just
  // a wake by an event.
  EXPECT_EQ(cause_after_wait(control_flow::Wait{}, at), StartCause::WaitCancelled);
}

TEST(WakeInstant, IsTheEarlierOfTheFlowsInstantAndTheRedrawAskedAtAnInstant) {
  const Instant at{std::chrono::hours(1)};
  const ControlFlow until = control_flow::WaitUntil{at};
  EXPECT_EQ(wake_instant(control_flow::Wait{}, std::nullopt), std::nullopt) << "sleep until an event";
  EXPECT_EQ(wake_instant(control_flow::Wait{}, at + 5ms), at + 5ms);
  EXPECT_EQ(wake_instant(until, std::nullopt), at);
  // With both instants present the smaller wins: the flow's 1 h stands against a redraw at 1 h + 5
  // ms, and gives way below to one at 1 h - 5 ms.
  EXPECT_EQ(wake_instant(until, at + 5ms), at);
  EXPECT_EQ(wake_instant(until, at - 5ms), at - 5ms);
}

// The default id is the window for which `mapped` reports a scale of 2. The size fields of the
// event stay 0.
SDL_Event window_sdl(std::uint8_t kind, std::uint32_t id = 7) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = kind;
  return e;
}

// What `map_event` hands on for one SDL event, for a window 7 of 700 × 50 pixels at 2 pixels per
// window-system unit.
std::vector<Mapped> mapped(const SDL_Event& event) {
  // The width is derived from the id (7 gives 700) and the scale differs for other ids, so a
  // mapping that asked about the wrong window would show in the result.
  const WindowFacts facts{.pixels = [](WindowId id) { return window_event::Resized{id * 100, 50}; },
                          .scale_factor = [](WindowId id) { return id == 7 ? 2.0 : 1.0; }};
  std::vector<Mapped> out;
  map_event(event, facts, out);
  return out;
}

SDL_Event sdl(std::uint32_t type, const std::function<void(SDL_Event&)>& fill = {}) {
  SDL_Event e{};
  e.type = type;
  // Calling an empty std::function throws, and a bare event such as SDL_QUIT passes none.
  if (fill) fill(e);
  return e;
}

TEST(MapEvent, FollowsTheTableOfWindowAndDeviceEvents) {
  struct Case {
    std::uint8_t kind;
    WindowEvent event;
  };
  for (const Case& c : {Case{SDL_WINDOWEVENT_CLOSE, window_event::CloseRequested{}},
                        Case{SDL_WINDOWEVENT_SIZE_CHANGED, window_event::Resized{700, 50}},
                        Case{SDL_WINDOWEVENT_FOCUS_GAINED, window_event::Focused{true}},
                        Case{SDL_WINDOWEVENT_FOCUS_LOST, window_event::Focused{false}},
                        Case{SDL_WINDOWEVENT_HIDDEN, window_event::Occluded{true}},
                        Case{SDL_WINDOWEVENT_MINIMIZED, window_event::Occluded{true}},
                        Case{SDL_WINDOWEVENT_SHOWN, window_event::Occluded{false}},
                        Case{SDL_WINDOWEVENT_RESTORED, window_event::Occluded{false}},
                        Case{SDL_WINDOWEVENT_EXPOSED, window_event::Occluded{false}},
                        Case{SDL_WINDOWEVENT_LEAVE, window_event::CursorLeft{}}}) {
    const auto out = mapped(window_sdl(c.kind));
    // The kind is printed as an int because a std::uint8_t would be streamed as a character. The
    // size must be asserted, not just expected, since `out[0]` is read next.
    ASSERT_EQ(out.size(), 1u) << int(c.kind);
    const auto* one = std::get_if<ForWindow>(&out[0]);
    ASSERT_NE(one, nullptr) << int(c.kind);
    EXPECT_EQ(one->window, 7u);
    EXPECT_EQ(one->event, c.event) << int(c.kind);
  }
  for (std::uint8_t ignored : {SDL_WINDOWEVENT_MOVED, SDL_WINDOWEVENT_ENTER, SDL_WINDOWEVENT_TAKE_FOCUS}) {
    EXPECT_THAT(mapped(window_sdl(ignored)), ::testing::IsEmpty()) << int(ignored);
  }
  // SDL_QUIT names no window, so the close request is addressed to all of them instead of to one
  // id.
  EXPECT_THAT(mapped(sdl(SDL_QUIT)), ElementsAre(Mapped(ToEveryWindow{window_event::CloseRequested{}})));
  EXPECT_THAT(mapped(sdl(SDL_CONTROLLERDEVICEADDED)), ::testing::IsEmpty());
}

TEST(MapEvent, HandsOnThePlayersInputInTheWindowInDrawablePixels) {
  using namespace window_event;
  const auto for_7 = [](WindowEvent e) { return Mapped(ForWindow{7, e}); };
  struct Case {
    const char* what;
    SDL_Event event;
    // The whole list is compared, so both the number of mapped events and their order count.
    std::vector<Mapped> out;
  };
  // Two text cases need care. "é€😀\xff!" is 2, 3 and 4 bytes, one byte that is never valid UTF-8,
  // then "!": five characters in all. The last case fills the buffer with no terminating zero, so
  // reading must stop at the buffer's size; it sets no window id, which is why its events are for
  // window 0.
  const Case cases[] = {
      {"a motion: the raw motion, then the place scaled to pixels",
       sdl(SDL_MOUSEMOTION,
           [](SDL_Event& e) {
             // SDL_Event is a union, so assigning the whole `motion` member also overwrites the
             // type set by `sdl`, and it has to be named again. Only the place is scaled: (30, 11)
             // at 2 pixels per unit becomes (60, 22), while the relative motion stays (-3, 4).
             e.motion = {.type = SDL_MOUSEMOTION, .windowID = 7, .x = 30, .y = 11, .xrel = -3, .yrel = 4};
           }),
       {Mapped(DeviceEvent{MouseMotion{-3, 4}}), for_7(CursorMoved{60, 22})}},
      {"a press of the middle button",
       sdl(SDL_MOUSEBUTTONDOWN, [](SDL_Event& e) { e.button.windowID = 7; e.button.button = SDL_BUTTON_MIDDLE; }),
       {for_7(MouseInput{MouseButton::Middle, true, SDL_BUTTON_MIDDLE})}},
      {"a release of the second extra button",
       sdl(SDL_MOUSEBUTTONUP, [](SDL_Event& e) { e.button.windowID = 7; e.button.button = SDL_BUTTON_X2; }),
       {for_7(MouseInput{MouseButton::Forward, false, SDL_BUTTON_X2})}},
      {"a button past the fifth, with its number",
       sdl(SDL_MOUSEBUTTONDOWN, [](SDL_Event& e) { e.button.windowID = 7; e.button.button = 9; }),
       {for_7(MouseInput{MouseButton::Other, true, 9})}},
      {"a wheel",
       sdl(SDL_MOUSEWHEEL,
           [](SDL_Event& e) {
             e.wheel.windowID = 7;
             // The integer `x` and `y` of the wheel stay 0, so the expected 1.5 and -2 show that
             // the precise fields are read.
             e.wheel.preciseX = 1.5f;
             e.wheel.preciseY = -2;
           }),
       {for_7(MouseWheel{1.5f, -2})}},
      {"a flipped wheel turned back",
       sdl(SDL_MOUSEWHEEL,
           [](SDL_Event& e) {
             e.wheel.windowID = 7;
             e.wheel.preciseY = 1;
             // The flipped direction negates both axes: 1 becomes -1, and the untouched 0 becomes
             // -0.0f, which compares equal to 0.
             e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
           }),
       {for_7(MouseWheel{-0.0f, -1})}},
      {"a key's repeat",
       sdl(SDL_KEYDOWN,
           [](SDL_Event& e) { e.key.windowID = 7; e.key.keysym.scancode = SDL_SCANCODE_Q; e.key.repeat = 1; }),
       {for_7(KeyboardInput{SDL_SCANCODE_Q, true, true})}},
      {"a key's release",
       sdl(SDL_KEYUP, [](SDL_Event& e) { e.key.windowID = 7; e.key.keysym.scancode = SDL_SCANCODE_RCTRL; }),
       {for_7(KeyboardInput{SDL_SCANCODE_RCTRL, false, false})}},
      {"a key with Ctrl (the command modifier), shift and alt held; Super is not carried",
       sdl(SDL_KEYDOWN,
           [](SDL_Event& e) {
             e.key.windowID = 7;
             e.key.keysym.scancode = SDL_SCANCODE_Z;
             // Each modifier is held on one side only, mixing left and right, so a test for a
             // single side's bit would miss some of them.
             e.key.keysym.mod = KMOD_RCTRL | KMOD_LSHIFT | KMOD_RALT | KMOD_LGUI;
           }),
       {for_7(KeyboardInput{SDL_SCANCODE_Z, true, false, {.shift = true, .command = true, .alt = true}})}},
      {"Super alone",
       sdl(SDL_KEYDOWN,
           [](SDL_Event& e) {
             e.key.windowID = 7;
             e.key.keysym.scancode = SDL_SCANCODE_Z;
             e.key.keysym.mod = KMOD_GUI;
           }),
       {for_7(KeyboardInput{SDL_SCANCODE_Z, true, false, {}})}},
      {"a text, one character each, a malformed byte replaced",
       sdl(SDL_TEXTINPUT, [](SDL_Event& e) { e.text.windowID = 7; std::strcpy(e.text.text, "é€😀\xff!"); }),
       {for_7(ReceivedCharacter{U'é'}), for_7(ReceivedCharacter{U'€'}), for_7(ReceivedCharacter{U'😀'}),
        for_7(ReceivedCharacter{U'\uFFFD'}), for_7(ReceivedCharacter{U'!'})}},
      {"a text that fills SDL's buffer without an end",
       sdl(SDL_TEXTINPUT, [](SDL_Event& e) { std::memset(e.text.text, 'a', sizeof e.text.text); }),
       std::vector<Mapped>(sizeof(SDL_TextInputEvent::text), Mapped(ForWindow{0, ReceivedCharacter{U'a'}}))},
  };
  for (const auto& c : cases) EXPECT_EQ(mapped(c.event), c.out) << c.what;
}

// This needs no X display and so stays outside the `Loop` fixture. SDL can start both drivers on a
// machine without a screen, so the refusal has to come from `make` looking at the driver's name.
TEST(EventLoopMake, ADriverThatShowsNoWindowIsNoEventLoop) {
  const vey_common::testing::EnvironmentVariable video_driver("SDL_VIDEODRIVER", std::nullopt);
  for (const char* driver : {"offscreen", "dummy"}) {
    video_driver.set(driver);
    auto made = EventLoop<int>::make();
    ASSERT_FALSE(made) << driver;
    EXPECT_EQ(made.error().message, std::string("no display: SDL's video driver \"") + driver + "\" shows no window");
  }
}

// A payload that counts its own destructions.
struct Counted {
  explicit Counted(int v, std::atomic<int>* gone) : value(v), gone(gone) {}
  // The moved-from object gives up its counter, so a payload handed through queues and parameters
  // is counted once, where its last holder dies.
  Counted(Counted&& o) noexcept : value(o.value), gone(std::exchange(o.gone, nullptr)) {}
  // Assigning would replace a live payload without counting it. The declared move operations also
  // rule out copies, so the loop has to move payloads all the way.
  Counted& operator=(Counted&&) = delete;
  ~Counted() {
    if (gone) ++*gone;
  }
  int value;
  // Not owned, and null once moved from; the counter must outlive the payload.
  std::atomic<int>* gone;
};

// Records the hooks in order; scripted by the test through `on_pass`.
class Recorder final : public ApplicationHandler<Counted> {
 public:
  std::vector<std::string> seen;
  std::function<void(ActiveEventLoop&, Recorder&)> on_resumed;
  std::function<void(ActiveEventLoop&, Recorder&, const std::string&)> on_any;

  // The name is recorded before the callback runs, so a callback that inspects `seen` finds its
  // own entry last. "resumed" and "exiting" bypass this and never reach `on_any`.
  void note(ActiveEventLoop& loop, std::string what) {
    seen.push_back(what);
    if (on_any) on_any(loop, *this, what);
  }
  void new_events(ActiveEventLoop& loop, StartCause cause) override {
    note(loop, cause == StartCause::Init ? "init"
               : cause == StartCause::ResumeTimeReached ? "time"
               : cause == StartCause::Poll ? "poll" : "woken");
  }
  void resumed(ActiveEventLoop& loop) override {
    seen.push_back("resumed");
    if (on_resumed) on_resumed(loop, *this);
  }
  void window_event(ActiveEventLoop& loop, WindowId, const WindowEvent& event) override {
    // Other window events, such as focus or exposure, depend on the window manager and are left
    // out, so that the recorded order can be compared exactly.
    if (std::holds_alternative<window_event::RedrawRequested>(event)) note(loop, "redraw");
  }
  void device_event(ActiveEventLoop&, const DeviceEvent&) override {}
  // The event is taken by value, so its destruction is counted once the call is over, after the
  // note.
  void user_event(ActiveEventLoop& loop, Counted event) override { note(loop, "user " + std::to_string(event.value)); }
  void about_to_wait(ActiveEventLoop& loop) override { note(loop, "wait"); }
  void exiting(ActiveEventLoop&) override { seen.push_back("exiting"); }
};

class Loop : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test's body from running, so the bodies may dereference
    // `loop_` unchecked.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    auto made = EventLoop<Counted>::make();
    ASSERT_TRUE(made) << made.error().message;
    loop_.emplace(std::move(*made));
  }
  std::optional<EventLoop<Counted>> loop_;
};

TEST_F(Loop, UserEventsFromAnotherThreadArriveInOrderThenOneRedrawPerPass) {
  Recorder recorder;
  std::atomic<int> gone{0};
  // Declared in the test's body, the window is released before the fixture's `loop_`.
  std::shared_ptr<Window> window;
  recorder.on_resumed = [&](ActiveEventLoop& loop, Recorder&) {
    window = *loop.create_window({"loop test", false});
    auto proxy = loop_->proxy();
    // The thread is joined before the hook returns, so all three events are queued before the
    // redraws are asked for, and the expected order does not hang on timing.
    std::thread([proxy, &gone] {
      for (int i = 1; i <= 3; ++i) EXPECT_TRUE(proxy.send(Counted(i, &gone)));
    }).join();
    window->request_redraw();
    window->request_redraw();
  };
  recorder.on_any = [&](ActiveEventLoop& loop, Recorder&, const std::string& what) {
    if (what == "redraw") loop.exit();
  };
  ASSERT_TRUE(loop_->run(recorder));
  // No "wait" or "woken" appears: the user events and the redraw belong to the first pass, and the
  // exit asked in the redraw ends the run before `about_to_wait`. Two requests left a single
  // "redraw".
  EXPECT_THAT(recorder.seen, ElementsAre("init", "resumed", "user 1", "user 2", "user 3", "redraw", "exiting"));
  EXPECT_EQ(gone.load(), 3);
}

TEST_F(Loop, APendingRedrawPollsAndATimedWaitWakesAtItsInstant) {
  Recorder recorder;
  std::shared_ptr<Window> window;
  Instant at{};
  int redraws = 0;
  recorder.on_resumed = [&](ActiveEventLoop& loop, Recorder&) {
    window = *loop.create_window({"loop test", false});
    window->request_redraw();
  };
  recorder.on_any = [&](ActiveEventLoop& loop, Recorder&, const std::string& what) {
    // The count rises only on a redraw, and only the first one asks for another, so the polling
    // ends after the second.
    if (what == "redraw" && ++redraws == 1) window->request_redraw();  // asked again: the loop polls
    // By the second redraw nothing is pending that would make the loop poll. The check of `at`
    // sets the instant only once, or each later pass would push it 20 ms further away.
    if (what == "wait" && redraws == 2 && at == Instant{}) {
      at = Clock::now() + 20ms;
      loop.set_control_flow(control_flow::WaitUntil{at});
    }
    if (what == "time") {
      EXPECT_GE(Clock::now(), at);
      loop.exit();
    }
  };
  ASSERT_TRUE(loop_->run(recorder));
  // Only membership is checked, because events from the X server may add passes of their own.
  EXPECT_THAT(recorder.seen, Contains("poll"));
  EXPECT_EQ(recorder.seen.back(), "exiting");
}

TEST_F(Loop, ARedrawAskedAtAnInstantSleepsUntilItInsteadOfPolling) {
  Recorder recorder;
  std::shared_ptr<Window> window;
  Instant at{};
  recorder.on_resumed = [&](ActiveEventLoop& loop, Recorder&) {
    window = *loop.create_window({"loop test", false});
    at = Clock::now() + 30ms;
    // No control flow is set in this test, so the timed wake can come only from the redraw's own
    // instant.
    window->request_redraw_at(at);
  };
  recorder.on_any = [&](ActiveEventLoop& loop, Recorder&, const std::string& what) {
    if (what == "redraw") {
      EXPECT_GE(Clock::now(), at) << "never before the instant";
      loop.exit();
    }
  };
  ASSERT_TRUE(loop_->run(recorder));
  EXPECT_THAT(recorder.seen, ::testing::Not(Contains("poll")));
  EXPECT_THAT(recorder.seen, Contains("redraw"));
}

TEST_F(Loop, APayloadIsFreedWhenTheLoopIsGoneAndSignalsStayOurs) {
  // The `struct` keyword is needed because a function of the same name hides the type.
  struct sigaction interrupt {};
  // A null new action only reads the current one. SetUp has already made the loop, so any handler
  // SDL installed on starting would be seen here.
  ASSERT_EQ(sigaction(SIGINT, nullptr, &interrupt), 0);
  EXPECT_EQ(interrupt.sa_handler, SIG_DFL);  // SDL installed no handler of its own
  std::atomic<int> gone{0};
  auto proxy = loop_->proxy();
  EXPECT_TRUE(proxy.send(Counted(1, &gone)));  // queued, never read: freed with the loop
  loop_.reset();
  EXPECT_EQ(gone.load(), 1);
  // A proxy may outlive its loop: sending then reports false, and the refused payload is still
  // destroyed, which takes the count to 2.
  EXPECT_FALSE(proxy.send(Counted(2, &gone)));
  EXPECT_EQ(gone.load(), 2);
}

}  // namespace
}  // namespace vey_client::os::event_loop
