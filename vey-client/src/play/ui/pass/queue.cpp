/*
 * Holds UI inputs in arrival order and lets each frame take the front part of them.
 * InputQueue::apply asks FrameChanges::admit about each waiting input in turn, has Apply write it
 * into ImGuiIO, and stops at the first refusal. FrameChanges lives for one call, so what blocked
 * an input is forgotten by the next.
 */
#include "vey-client/src/play/ui/pass/queue.hpp"

#include <bitset>

#include "vey-client/src/play/ui/pass/key_table.hpp"

namespace vey_client::play::ui::pass {

namespace {

// What this frame has changed so far.
struct FrameChanges {
  std::bitset<kToolkitKeyCount> keys;
  std::bitset<kButtonCount> buttons;

  // Whether `input` may still be applied this frame; notes the change when it may.
  bool admit(const UiInput& input) {
    if (const auto* key = std::get_if<KeyChanged>(&input)) {
      const auto toolkit = toolkit_key(key->key);
      // Admitted although Apply ignores it, so that the key is consumed instead of holding up the
      // queue.
      if (!toolkit) return true;
      const auto index = static_cast<std::size_t>(*toolkit);
      if (keys.test(index)) return false;
      keys.set(index);
    } else if (const auto* button = std::get_if<ButtonChanged>(&input)) {
      if (button->button >= kButtonCount) return true;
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
  void operator()(const KeyChanged& k) const {
    if (const auto toolkit = toolkit_key(k.key)) io.KeysDown[static_cast<std::size_t>(*toolkit)] = k.down;
  }
  void operator()(const Modifiers& m) const {
    io.KeyCtrl = m.command;
    io.KeyShift = m.shift;
    io.KeyAlt = m.alt;
    io.KeySuper = false;
  }
  void operator()(const PointerMoved& m) const { io.MousePos = {m.x, m.y}; }
  void operator()(const ButtonChanged& b) const {
    if (b.button < kButtonCount) io.MouseDown[b.button] = b.down;
  }
  void operator()(const Scrolled& s) const { io.MouseWheel += s.lines; }
  void operator()(const RawMotion&) const {}
  void operator()(const FocusChanged& f) const { io.AddFocusEvent(f.focused); }
  void operator()(const Typed& t) const { io.AddInputCharacter(static_cast<unsigned int>(t.character)); }
};

}  // namespace

void InputQueue::push(UiInput input) { waiting_.push_back(input); }

void InputQueue::apply(ImGuiIO& io) {
  // Starts with nothing changed, so the first waiting input is admitted and a call on a non-empty
  // queue takes at least one.
  FrameChanges changes;
  std::size_t taken = 0;
  for (const auto& input : waiting_) {
    if (!changes.admit(input)) break;
    std::visit(Apply{io}, input);
    ++taken;
  }
  // Drops just the applied inputs; a refused one becomes the front for the next frame.
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(taken));
}

}  // namespace vey_client::play::ui::pass
