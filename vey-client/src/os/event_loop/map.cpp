/*
 * Turns one SDL event into zero or more entries appended to the caller's vector, keeping no state
 * between calls. `map_event` switches on the event type and leaves window events, buttons,
 * modifier masks and text decoding to the helpers above it. The drawable size and the scale are
 * not in the SDL event, so they come from the callbacks in `WindowFacts`, which run during the
 * mapping and must both be set.
 */
#include "vey-client/src/os/event_loop/map.hpp"

#include <cstring>
#include <string_view>
#include <utility>

#include "vey-client/src/os/command_key.hpp"
#include "vey-common/src/text/text.hpp"

namespace vey_client::os::event_loop {

namespace {

// The code point of the UTF-8 sequence at the front of `text` and its length; a malformed byte is
// U+FFFD and one byte long.
std::pair<char32_t, std::size_t> first_character(std::string_view text) {
  const std::size_t length = vey_common::text::utf8_sequence(text, 0);
  // Length 0 means no valid sequence starts here. Reporting one byte still moves the caller's loop
  // forward.
  if (length == 0) return {U'\uFFFD', 1};
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i])); };
  // Indexed by sequence length, 1 to 4: each mask strips the length marker from the lead byte. For
  // the bytes C3 A9 the length is 2, so C3 & 1F = 3, then (3 << 6) | 29 = E9, which is é.
  constexpr char32_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code_point = byte(0) & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) code_point = (code_point << 6) | (byte(i) & 0x3F);
  return {code_point, length};
}

window_event::MouseButton button_of(std::uint8_t sdl_button) {
  using enum window_event::MouseButton;
  // Buttons that fall to `Other` stay distinguishable because `map_event` also passes on the raw
  // number.
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return Left;
    case SDL_BUTTON_RIGHT: return Right;
    case SDL_BUTTON_MIDDLE: return Middle;
    case SDL_BUTTON_X1: return Back;
    case SDL_BUTTON_X2: return Forward;
    default: return Other;
  }
}

ModifierKeys modifiers_of(std::uint16_t sdl_modifiers) {
  // The SDL shift and alt masks cover the left and right keys, so either one sets the flag.
  return {(sdl_modifiers & KMOD_SHIFT) != 0, (sdl_modifiers & kCommandModifier) != 0, (sdl_modifiers & KMOD_ALT) != 0};
}

std::optional<WindowEvent> window_event_of(const SDL_WindowEvent& event,
                                           const std::function<window_event::Resized(WindowId)>& pixels) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: return window_event::CloseRequested{};
    // SDL's own numbers in this event are in window units, not pixels, so the size is asked for by
    // window id.
    case SDL_WINDOWEVENT_SIZE_CHANGED: return pixels(event.windowID);
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // Focus events carry no modifier mask, so SDL's current keyboard state is read. Key events
      // bring their own.
      return window_event::Focused{true, modifiers_of(static_cast<std::uint16_t>(SDL_GetModState()))};
    case SDL_WINDOWEVENT_FOCUS_LOST:
      return window_event::Focused{false, modifiers_of(static_cast<std::uint16_t>(SDL_GetModState()))};
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED: return window_event::Occluded{true};
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_EXPOSED: return window_event::Occluded{false};
    case SDL_WINDOWEVENT_LEAVE: return window_event::CursorLeft{};
    default: return std::nullopt;
  }
}

}  // namespace

void map_event(const SDL_Event& event, const WindowFacts& facts, std::vector<Mapped>& out) {
  switch (event.type) {
    case SDL_QUIT:
      // SDL_QUIT names no window, hence the entry without an id.
      out.emplace_back(ToEveryWindow{window_event::CloseRequested{}});
      break;
    case SDL_WINDOWEVENT:
      if (auto mapped = window_event_of(event.window, facts.pixels)) {
        out.emplace_back(ForWindow{event.window.windowID, *mapped});
      }
      break;
    case SDL_MOUSEMOTION: {
      out.emplace_back(DeviceEvent{MouseMotion{static_cast<double>(event.motion.xrel),
                                               static_cast<double>(event.motion.yrel)}});
      const WindowId id = event.motion.windowID;
      // SDL gives positions in window units: x = 100 at a scale of 1.5 becomes 150 pixels. The
      // relative motion above stays unscaled.
      const double scale = facts.scale_factor(id);
      out.emplace_back(ForWindow{id, window_event::CursorMoved{event.motion.x * scale, event.motion.y * scale}});
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      out.emplace_back(ForWindow{event.button.windowID,
                                 window_event::MouseInput{button_of(event.button.button),
                                                          event.type == SDL_MOUSEBUTTONDOWN, event.button.button}});
      break;
    case SDL_MOUSEWHEEL: {
      // A flipped wheel reports opposite signs, so a `preciseY` of -1 is handed on as 1.
      const float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      out.emplace_back(ForWindow{event.wheel.windowID,
                                 window_event::MouseWheel{sign * event.wheel.preciseX, sign * event.wheel.preciseY}});
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.emplace_back(ForWindow{event.key.windowID,
                                 window_event::KeyboardInput{static_cast<std::uint16_t>(event.key.keysym.scancode),
                                                             event.type == SDL_KEYDOWN, event.key.repeat != 0,
                                                             modifiers_of(event.key.keysym.mod)}});
      break;
    case SDL_TEXTINPUT: {
      // SDL ends the text within its fixed buffer; a text that fills it has no terminator.
      std::string_view text(event.text.text, ::strnlen(event.text.text, sizeof event.text.text));
      // Ends because `first_character` consumes at least one byte. The bytes of "é!" give two
      // events, of lengths 2 and 1.
      while (!text.empty()) {
        const auto [code_point, length] = first_character(text);
        out.emplace_back(ForWindow{event.text.windowID, window_event::ReceivedCharacter{code_point}});
        text.remove_prefix(length);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace vey_client::os::event_loop
