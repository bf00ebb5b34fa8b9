/*
 * Translates each window event into UI inputs by visiting its variant, appending to the caller's
 * list and leaving what is already there.
 */
#include "vey-client/src/play/ui/pass/input.hpp"

#include <cassert>
#include <cmath>

#include "vey-client/src/play/ui/keys/scancodes.hpp"
#include "vey-common/src/overloaded.hpp"

namespace vey_client::play::ui::pass {

namespace window_event = os::event_loop::window_event;

namespace {
// Filled by position from three bools, so a changed member order in `Modifiers` would still
// compile and swap their meanings.
Modifiers ui_modifiers_of(const os::event_loop::ModifierKeys& keys) { return {keys.shift, keys.command, keys.alt}; }
}  // namespace

void from_window(const os::event_loop::WindowEvent& event, double scale_factor, std::vector<UiInput>& out) {
  assert(scale_factor > 0.0 && std::isfinite(scale_factor));
  // The generic handler at the end takes every event kind without one of its own, so a new kind
  // compiles and adds nothing.
  std::visit(
      vey_common::Overloaded{
          [&](const window_event::CursorMoved& m) {
            // At a scale factor of 2, a physical x of 300 becomes 150.
            out.push_back(PointerMoved{static_cast<float>(m.x / scale_factor), static_cast<float>(m.y / scale_factor)});
          },
          [&](const window_event::MouseInput& b) {
            out.push_back(ButtonChanged{static_cast<std::uint8_t>(b.button), b.code, b.pressed});
          },
          [&](const window_event::MouseWheel& w) { out.push_back(Scrolled{w.y}); },
          [&](const window_event::KeyboardInput& k) {
            out.push_back(ui_modifiers_of(k.modifiers));
            // The modifiers are already appended, so a repeat still refreshes them but adds no key
            // change.
            if (k.repeat) return;
            if (const auto key = keys::key_of_scancode(k.scancode)) {
              out.push_back(KeyChanged{*key, k.pressed});
            }
          },
          [&](const window_event::ReceivedCharacter& c) {
            if (typeable(c.character)) out.push_back(Typed{c.character});
          },
          [&](const window_event::Focused& f) {
            out.push_back(FocusChanged{f.focused});
            out.push_back(ui_modifiers_of(f.modifiers));
          },
          [](const auto&) {},
      },
      event);
}

}  // namespace vey_client::play::ui::pass
