#include "vey-client/src/play/ui/pass/input.hpp"

#include <cfloat>
#include <optional>
#include <utility>
#include <string_view>

#include "vey-common/src/text.hpp"

namespace vey_client::play::ui::pass {

namespace {

// The code point of the UTF-8 sequence at the front of `text` and its length; a malformed byte is
// U+FFFD and one byte long.
std::pair<char32_t, std::size_t> first_character(std::string_view text) {
  const std::size_t length = vey_common::text::utf8_sequence(text, 0);
  if (length == 0) return {U'\uFFFD', 1};
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i])); };
  constexpr char32_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code_point = byte(0) & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) code_point = (code_point << 6) | (byte(i) & 0x3F);
  return {code_point, length};
}

// SDL's button numbers to the toolkit's; none for buttons it has no place for.
std::optional<std::uint8_t> button_of(std::uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return std::nullopt;
  }
}

}  // namespace

void inputs_of(const SDL_Event& event, std::vector<UiInput>& out) {
  switch (event.type) {
    case SDL_MOUSEMOTION:
      out.push_back(PointerMoved{static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (const auto button = button_of(event.button.button)) {
        out.push_back(ButtonChanged{*button, event.type == SDL_MOUSEBUTTONDOWN});
      }
      break;
    case SDL_MOUSEWHEEL: {
      const float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      // SDL's right is positive, the toolkit's left.
      out.push_back(Scrolled{-sign * event.wheel.preciseX, sign * event.wheel.preciseY});
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (event.key.repeat == 0 && event.key.keysym.scancode < kKeyCount) {
        out.push_back(KeyChanged{static_cast<std::uint16_t>(event.key.keysym.scancode), event.type == SDL_KEYDOWN});
      }
      break;
    case SDL_TEXTINPUT: {
      std::string_view text(event.text.text);
      while (!text.empty()) {
        const auto [code_point, length] = first_character(text);
        out.push_back(Typed{code_point});
        text.remove_prefix(length);
      }
      break;
    }
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.push_back(FocusChanged{true}); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.push_back(FocusChanged{false}); break;
        case SDL_WINDOWEVENT_LEAVE: out.push_back(PointerMoved{-FLT_MAX, -FLT_MAX}); break;
        default: break;
      }
      break;
    default: break;
  }
}

}  // namespace vey_client::play::ui::pass
