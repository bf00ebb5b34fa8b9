#include "vey-client/src/play/ui/pass/input.hpp"

#include <cfloat>

#include "vey-common/src/overloaded.hpp"

namespace vey_client::play::ui::pass {

namespace window_event = os::event_loop::window_event;

void from_window(const os::event_loop::WindowEvent& event, double scale_factor, std::vector<UiInput>& out) {
  std::visit(
      vey_common::Overloaded{
          [&](const window_event::CursorMoved& m) {
            out.push_back(PointerMoved{static_cast<float>(m.x / scale_factor), static_cast<float>(m.y / scale_factor)});
          },
          [&](const window_event::CursorLeft&) { out.push_back(PointerMoved{-FLT_MAX, -FLT_MAX}); },
          [&](const window_event::MouseInput& b) {
            out.push_back(ButtonChanged{static_cast<std::uint8_t>(b.button), b.pressed});
          },
          // The toolkit's horizontal wheel counts to the left.
          [&](const window_event::MouseWheel& w) { out.push_back(Scrolled{-w.x, w.y}); },
          [&](const window_event::KeyboardInput& k) {
            if (!k.repeat && k.scancode < kKeyCount) out.push_back(KeyChanged{k.scancode, k.pressed});
          },
          [&](const window_event::ReceivedCharacter& c) { out.push_back(Typed{c.character}); },
          [&](const window_event::Focused& f) { out.push_back(FocusChanged{f.focused}); },
          [](const auto&) {},
      },
      event);
}

}  // namespace vey_client::play::ui::pass
