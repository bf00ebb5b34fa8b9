// Typed text as a window's text event brings it (up to 32 bytes, ended by a NUL or by the end of
// SDL's buffer), handed on by the event loop and turned into the UI's characters. Oracle: each
// character is a Unicode scalar value; the characters of the longest well-formed start of the
// text, less those the UI never takes as typed (controls, U+007F–U+009F, the private use area
// U+E000–U+F8FF), are that start's kept characters as a decoder of this file reads them; and
// well-formed text gives no U+FFFD it did not hold.
#include <SDL2/SDL_events.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vey-client/src/os/event_loop/map.hpp"
#include "vey-client/src/play/ui/pass/input.hpp"
#include "vey-common/src/text/text.hpp"

namespace {

using namespace vey_client::play::ui::pass;

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The characters of well-formed UTF-8 (the caller checked it is).
std::u32string decode_well_formed(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? lead : n == 2 ? (lead & 0x1F) : n == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out += c;
    i += n;
  }
  return out;
}

bool taken_as_typed(char32_t c) {
  return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && !(c >= 0xE000 && c <= 0xF8FF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::size_t length = 0;
  while (length < size && length < sizeof event.text.text && data[length] != 0) {
    event.text.text[length] = static_cast<char>(data[length]);
    ++length;
  }
  const std::string_view text(event.text.text, length);
  namespace ev = vey_client::os::event_loop;
  const ev::WindowFacts facts{.pixels = [](ev::WindowId) { return ev::window_event::Resized{}; },
                              .scale_factor = [](ev::WindowId) { return 1.0; }};
  std::vector<ev::Mapped> mapped;
  ev::map_event(event, facts, mapped);
  std::vector<UiInput> inputs;
  for (const auto& m : mapped) {
    const auto* one = std::get_if<ev::ForWindow>(&m);
    if (one == nullptr || !std::holds_alternative<ev::window_event::ReceivedCharacter>(one->event)) std::abort();
    from_window(one->event, 1.0, inputs);
  }

  std::string written;
  std::size_t replacements = 0;
  for (const auto& input : inputs) {
    const auto* typed = std::get_if<Typed>(&input);
    if (typed == nullptr) std::abort();
    const char32_t c = typed->character;
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) std::abort();
    if (c == U'\uFFFD') ++replacements;
    append_utf8(written, c);
  }
  const std::size_t good = vey_common::text::first_invalid_utf8(text);
  std::string kept;
  for (const char32_t c : decode_well_formed(text.substr(0, good))) {
    if (taken_as_typed(c)) append_utf8(kept, c);
  }
  if (written.compare(0, kept.size(), kept) != 0) std::abort();
  if (good == text.size()) {
    if (written != kept) std::abort();
  } else if (replacements == 0) {
    std::abort();
  }
  return 0;
}
