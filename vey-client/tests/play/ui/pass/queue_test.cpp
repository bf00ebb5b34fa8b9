// The UI's input queue: what each frame hands the toolkit, and that nothing typed, clicked or
// pressed between frames is lost however fast it comes.
#include "vey-client/src/play/ui/pass/queue.hpp"

#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_scancode.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "vey-common/src/overloaded.hpp"
#include "vey-client/src/play/ui/pass/key_table.hpp"
#include "vey-client/src/play/ui/pass/ui_pass.hpp"

namespace vey_client::play::ui::pass {
namespace {

constexpr auto kKeyA = static_cast<int>(ToolkitKey::A);

namespace window_event = os::event_loop::window_event;
using os::event_loop::WindowEvent;
using window_event::MouseButton;

WindowEvent button_event(bool down, MouseButton button = MouseButton::Left) {
  return window_event::MouseInput{button, down};
}
WindowEvent motion_event(double x, double y) { return window_event::CursorMoved{x, y}; }
// A key as the window system reports it, with Ctrl (the command modifier) held or not.
WindowEvent key_event(bool down, SDL_Scancode code, bool repeat = false, bool ctrl = false) {
  return window_event::KeyboardInput{static_cast<std::uint16_t>(code), down, repeat, {.command = ctrl}};
}
WindowEvent leave_event() { return window_event::CursorLeft{}; }

WindowEvent text_event(char c) { return window_event::ReceivedCharacter{static_cast<char32_t>(c)}; }

// The inputs of `event` queued as the app offers them, at one pixel per point.
void push(InputQueue& queue, const WindowEvent& event) {
  std::vector<UiInput> inputs;
  from_window(event, 1.0, inputs);
  for (const auto& input : inputs) queue.push(input);
}

// The io state the queue writes, as text: pointer place, buttons held, key A and Ctrl held, the
// wheel and the characters of the frame.
std::string state(const ImGuiIO& io) {
  std::string s = io.MousePos.x == -FLT_MAX ? "away" : fmt::format("{},{}", io.MousePos.x, io.MousePos.y);
  for (int b = 0; b < 3; ++b) s += io.MouseDown[b] ? "LRM"[b] : '-';
  s += io.KeysDown[kKeyA] ? " A" : " -";
  if (io.KeyCtrl) s += " ctrl";
  if (io.MouseWheel != 0 || io.MouseWheelH != 0) s += fmt::format(" wheel {},{}", io.MouseWheelH, io.MouseWheel);
  if (!io.InputQueueCharacters.empty()) {
    s += " '";
    for (ImWchar c : io.InputQueueCharacters) s += static_cast<char>(c);
    s += "'";
  }
  return s;
}

class Queue : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = ImGui::CreateContext();
    ImGui::GetIO().MousePos = {0, 0};
  }
  void TearDown() override { ImGui::DestroyContext(context_); }

  // The state after each frame's apply, until the queue is empty; the frame's characters and
  // wheel are then consumed, as the toolkit's frame would.
  std::vector<std::string> frames(InputQueue& queue) {
    std::vector<std::string> out;
    ImGuiIO& io = ImGui::GetIO();
    for (int guard = 0; queue.waiting() > 0 && guard < 1000; ++guard) {
      queue.apply(io);
      out.push_back(state(io));
      io.InputQueueCharacters.resize(0);
      io.MouseWheel = io.MouseWheelH = 0;
    }
    return out;
  }

  ImGuiContext* context_ = nullptr;
};

TEST_F(Queue, EachFrameTakesInputsUntilASecondChangeOrAMoveAfterAPress) {
  struct Case {
    const char* what;
    std::vector<WindowEvent> events;
    std::vector<std::string> frames;
  };
  const Case cases[] = {
      {"a click between frames, then a move",
       {motion_event(10, 10), button_event(true), motion_event(20, 20), button_event(false)},
       {"10,10L-- -", "20,20--- -"}},
      {"press, release and press of one key",
       {key_event(true, SDL_SCANCODE_A), key_event(false, SDL_SCANCODE_A), key_event(true, SDL_SCANCODE_A)},
       {"0,0--- A", "0,0--- -", "0,0--- A"}},
      {"text stays in order around a click",
       {text_event('x'), button_event(true), button_event(false), text_event('y')},
       {"0,0L-- - 'x'", "0,0--- - 'y'"}},
      {"different buttons and keys change together",
       {button_event(true), button_event(true, MouseButton::Right), key_event(true, SDL_SCANCODE_LCTRL, false, true),
        key_event(true, SDL_SCANCODE_A, false, true), text_event('z')},
       {"0,0LR- A ctrl 'z'"}},
      {"key repeats are not changes", {key_event(true, SDL_SCANCODE_A), key_event(true, SDL_SCANCODE_A, true)},
       {"0,0--- A"}},
      {"leaving the window moves nothing", {motion_event(30, 40), button_event(true), leave_event(), button_event(false)},
       {"30,40L-- -", "30,40--- -"}},
  };
  for (const auto& c : cases) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = {0, 0};
    std::fill(std::begin(io.MouseDown), std::end(io.MouseDown), false);
    std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
    InputQueue queue;
    for (const auto& e : c.events) push(queue, e);
    EXPECT_EQ(frames(queue), c.frames) << c.what;
  }
}

TEST(FromWindow, TheMeaningOfWindowEventsToTheUi) {
  struct Case {
    const char* what;
    WindowEvent event;
    double scale;
    std::vector<std::string> inputs;
  };
  // Inputs as text, so that a case reads at a glance.
  const auto text = [](const UiInput& input) {
    return std::visit(
        vey_common::Overloaded{
            [](const PointerMoved& m) { return fmt::format("pointer {},{}", m.x, m.y); },
            [](const ButtonChanged& b) {
              return fmt::format("button {} code {} {}", b.button, b.code, b.down ? "down" : "up");
            },
            [](const Scrolled& s) { return fmt::format("scroll {}", s.lines); },
            [](const KeyChanged& k) { return fmt::format("key {} {}", keys::name(k.key), k.down ? "down" : "up"); },
            [](const Modifiers& m) {
              return fmt::format("modifiers{}{}{}", m.shift ? " shift" : "", m.command ? " command" : "",
                                 m.alt ? " alt" : "");
            },
            [](const RawMotion& m) { return fmt::format("raw {},{}", m.dx, m.dy); },
            [](const Typed& t) { return fmt::format("typed U+{:04X}", static_cast<std::uint32_t>(t.character)); },
            [](const FocusChanged& f) { return fmt::format("focus {}", f.focused); },
        },
        input);
  };
  const Case cases[] = {
      {"the pointer in points", window_event::CursorMoved{30, 11}, 2.0, {"pointer 15,5.5"}},
      {"the pointer gone: nothing", window_event::CursorLeft{}, 2.0, {}},
      {"the second extra button", window_event::MouseInput{MouseButton::Forward, true, SDL_BUTTON_X2}, 1.0,
       {"button 4 code 5 down"}},
      {"a button past the fifth", window_event::MouseInput{MouseButton::Other, false, 9}, 1.0,
       {"button 5 code 9 up"}},
      {"a wheel: lines away from the player, the horizontal dropped", window_event::MouseWheel{1.5f, -2}, 1.0,
       {"scroll -2"}},
      {"a key, after the modifiers", key_event(false, SDL_SCANCODE_RCTRL), 1.0, {"modifiers", "key ControlRight up"}},
      {"a key with shift and alt held",
       window_event::KeyboardInput{SDL_SCANCODE_Q, true, false, {.shift = true, .alt = true}}, 1.0,
       {"modifiers shift alt", "key KeyQ down"}},
      {"a key's repeat: the modifiers only", key_event(true, SDL_SCANCODE_A, true), 1.0, {"modifiers"}},
      {"a key without a key code", window_event::KeyboardInput{600, true, false}, 1.0, {"modifiers"}},
      {"a character", window_event::ReceivedCharacter{U'😀'}, 1.0, {"typed U+1F600"}},
      {"a control character is not typed", window_event::ReceivedCharacter{U'\u0007'}, 1.0, {}},
      {"nor one of C1", window_event::ReceivedCharacter{U'\u0085'}, 1.0, {}},
      {"nor a private-use one", window_event::ReceivedCharacter{U'\uE000'}, 1.0, {}},
      {"the focus, then the modifiers", window_event::Focused{true, {.command = true}}, 1.0,
       {"focus true", "modifiers command"}},
      {"a redraw", window_event::RedrawRequested{}, 1.0, {}},
      {"a resize", window_event::Resized{10, 10}, 1.0, {}},
  };
  for (const auto& c : cases) {
    std::vector<UiInput> inputs;
    from_window(c.event, c.scale, inputs);
    std::vector<std::string> seen;
    for (const auto& input : inputs) seen.push_back(text(input));
    EXPECT_EQ(seen, c.inputs) << c.what;
  }
}

// The toolkit's widgets over several frames, fed by window events queued between frames.
class Widgets : public ::testing::Test {
 protected:
  // One frame with a button at the window's top-left and a text field; true when the button was
  // clicked in it.
  bool frame() {
    ui_.begin({.width = 400, .height = 300});
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({400, 300});
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos({10, 10});
    const bool clicked = ImGui::Button("press", {100, 40});
    button_down_ = ImGui::IsItemActive();
    key_down_ = ImGui::IsKeyDown(kKeyA);
    key_pressed_ = ImGui::IsKeyPressed(kKeyA, false);
    key_released_ = ImGui::IsKeyReleased(kKeyA);
    if (focus_text_) {
      ImGui::SetKeyboardFocusHere();
      focus_text_ = false;
    }
    ImGui::InputText("text", text_, sizeof text_);
    ImGui::End();
    last_ = ui_.end();
    return clicked;
  }

  void push(const WindowEvent& event) { pass::push(ui_.inputs(), event); }

  UiPass ui_;
  vey_render::ui::UiFrame last_;
  bool button_down_ = false;
  bool key_down_ = false;
  bool key_pressed_ = false;
  bool key_released_ = false;
  bool focus_text_ = false;
  char text_[256] = {};
};

TEST_F(Widgets, APressAndReleaseBetweenFramesClickOnce) {
  EXPECT_FALSE(frame());
  EXPECT_FALSE(last_.texture_sets.empty()) << "the first frame carries the font atlas";
  EXPECT_FALSE(last_.primitives.empty());
  push(motion_event(50, 30));
  push(button_event(true));
  push(button_event(false));
  EXPECT_FALSE(frame());
  EXPECT_TRUE(last_.texture_sets.empty()) << "the atlas is sent once";
  EXPECT_TRUE(button_down_) << "down in the first frame";
  EXPECT_TRUE(frame()) << "up, and clicked, in the next";
  EXPECT_FALSE(button_down_);
  EXPECT_FALSE(frame());
}

TEST_F(Widgets, APressAndReleaseOfAKeyBetweenFramesAreBothSeen) {
  (void)frame();
  push(key_event(true, SDL_SCANCODE_A));
  push(key_event(false, SDL_SCANCODE_A));
  (void)frame();
  EXPECT_TRUE(key_down_);
  EXPECT_TRUE(key_pressed_);
  (void)frame();
  EXPECT_FALSE(key_down_);
  EXPECT_TRUE(key_released_);
  (void)frame();
  EXPECT_FALSE(key_released_);
}

TEST_F(Widgets, EveryCharacterTypedBetweenFramesArrivesInOrder) {
  focus_text_ = true;
  (void)frame();
  (void)frame();
  // Each character comes with its key's press and release, as from a keyboard, so the text is
  // spread over several frames: a key pressed twice waits for the next frame with all after it.
  const std::u32string characters = U"abba, la bamba! déjà vu";
  for (char32_t c : characters) {
    // Letters on their keys; the rest, accented letters too, on one key pressed again and again.
    const auto code =
        c >= U'a' && c <= U'z' ? static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - U'a')) : SDL_SCANCODE_SPACE;
    push(key_event(true, code));
    push(window_event::ReceivedCharacter{c});
    push(key_event(false, code));
  }
  int frames = 0;
  while (ui_.inputs().waiting() > 0 && frames < 1000) {
    (void)frame();
    ++frames;
  }
  (void)frame();
  EXPECT_GT(frames, 1);
  EXPECT_EQ(std::string(text_), "abba, la bamba! d\u00e9j\u00e0 vu") << "the toolkit's UTF-8 of every character";
}

TEST_F(Widgets, ABurstOfAHundredEventsLosesNone) {
  (void)frame();
  push(motion_event(50, 30));
  for (int i = 0; i < 50; ++i) {
    push(button_event(true));
    push(button_event(false));
  }
  int clicks = 0;
  for (int frames = 0; ui_.inputs().waiting() > 0 && frames < 1000; ++frames) clicks += frame() ? 1 : 0;
  clicks += frame() ? 1 : 0;
  EXPECT_EQ(clicks, 50);
}

// A frame kept from the last one takes the new frame's output whole: the atlas is not handed out
// again at the same scale, and the old labels go.
TEST_F(Widgets, AKeptFrameIsReplacedWhole) {
  vey_render::ui::UiFrame kept;
  ui_.begin({.width = 400, .height = 300, .pixels_per_point = 2.0f});
  ImGui::GetBackgroundDrawList()->AddRectFilled({0, 0}, {10, 10}, IM_COL32(255, 0, 0, 255));
  ui_.end(kept);
  ASSERT_EQ(kept.texture_sets.size(), 1u);
  EXPECT_EQ(kept.texture_sets[0].first, vey_render::ui::kFontAtlasId);
  EXPECT_EQ(kept.primitives.commands().size(), 1u);
  EXPECT_EQ(kept.pixels_per_point, 2.0f);
  kept = std::move(kept).with_labels({});

  ui_.begin({.width = 400, .height = 300, .pixels_per_point = 2.0f});
  ui_.end(kept);
  EXPECT_TRUE(kept.texture_sets.empty());
  EXPECT_TRUE(kept.primitives.empty());
  EXPECT_FALSE(kept.labels);
  EXPECT_EQ(kept.pixels_per_point, 2.0f);
}

}  // namespace
}  // namespace vey_client::play::ui::pass
