#include "vey-client/src/play/screens/overlays/look.hpp"

#include "vey-client/src/play/screens/kit.hpp"
#include "vey-client/src/play/ui/casing.hpp"
#include "vey-client/src/play/ui/palette.hpp"

namespace vey_client::play::screens::overlays {

ui::pass::TextRun dim(std::string_view text) {
  return ui::pass::TextRun{text, ui::pass::TextStyle{ui::pass::Family::Rajdhani500, 13, palette::kMuted, 0}};
}

namespace {

// The UTF-8 bytes of a code point below U+0800.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  out += static_cast<char>(0xC0 | (c >> 6));
  out += static_cast<char>(0x80 | (c & 0x3F));
}

}  // namespace

std::string capitalised(std::string_view text) {
  if (text.empty()) return {};
  const auto first = static_cast<unsigned char>(text[0]);
  if (first >= 'a' && first <= 'z') {
    std::string out(text);
    out[0] = ui::upper_case(static_cast<char>(first));
    return out;
  }
  // Latin-1 above U+007F is two bytes in UTF-8, led by 0xC2 or 0xC3.
  if ((first != 0xC2 && first != 0xC3) || text.size() < 2) return std::string(text);
  const auto second = static_cast<unsigned char>(text[1]);
  if ((second & 0xC0) != 0x80) return std::string(text);
  const char32_t c = static_cast<char32_t>(((first & 0x1F) << 6) | (second & 0x3F));
  std::string out;
  if (c == 0xDF) {
    out = "SS";  // ß has no one-character capital in the full mapping
  } else if (c == 0xB5) {
    append_utf8(out, 0x039C);  // µ: Greek capital mu
  } else if (c == 0xFF) {
    out = "\u0178";  // ÿ: Ÿ lies outside Latin-1 (three bytes)
  } else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
    append_utf8(out, c - 0x20);
  } else {
    return std::string(text);
  }
  out.append(text.substr(2));
  return out;
}

}  // namespace vey_client::play::screens::overlays
