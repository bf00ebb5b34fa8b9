#include "vey-client/src/play/ui/pass/queue.hpp"

#include <SDL2/SDL_scancode.h>

namespace vey_client::play::ui::pass {

namespace {

// What this frame has changed so far.
struct FrameChanges {
  std::bitset<kKeyCount> keys;
  std::bitset<kButtonCount> buttons;

  // Whether `input` may still be applied this frame; notes the change when it may.
  bool admit(const UiInput& input) {
    if (const auto* key = std::get_if<KeyChanged>(&input)) {
      if (keys.test(key->key)) return false;
      keys.set(key->key);
    } else if (const auto* button = std::get_if<ButtonChanged>(&input)) {
      if (buttons.test(button->button)) return false;
      buttons.set(button->button);
    } else if (std::holds_alternative<PointerMoved>(input)) {
      if (buttons.any()) return false;
    }
    return true;
  }
};

struct Apply {
  ImGuiIO& io;
  void operator()(const PointerMoved& m) const { io.MousePos = {m.x, m.y}; }
  void operator()(const ButtonChanged& b) const { io.MouseDown[b.button] = b.down; }
  void operator()(const Scrolled& s) const {
    io.MouseWheelH += s.x;
    io.MouseWheel += s.y;
  }
  void operator()(const KeyChanged& k) const { io.KeysDown[k.key] = k.down; }
  void operator()(const Typed& t) const { io.AddInputCharacter(static_cast<unsigned int>(t.character)); }
  void operator()(const FocusChanged& f) const { io.AddFocusEvent(f.focused); }
};

bool either(const ImGuiIO& io, SDL_Scancode a, SDL_Scancode b) { return io.KeysDown[a] || io.KeysDown[b]; }

}  // namespace

void InputQueue::push(UiInput input) { waiting_.push_back(input); }

void InputQueue::apply(ImGuiIO& io) {
  FrameChanges changes;
  std::size_t taken = 0;
  for (const auto& input : waiting_) {
    if (!changes.admit(input)) break;
    std::visit(Apply{io}, input);
    ++taken;
  }
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(taken));
  io.KeyCtrl = either(io, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL);
  io.KeyShift = either(io, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT);
  io.KeyAlt = either(io, SDL_SCANCODE_LALT, SDL_SCANCODE_RALT);
  io.KeySuper = either(io, SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI);
}

}  // namespace vey_client::play::ui::pass
