/*
 * Checks player names and reads player and asset names from the bit stream. A decoded player name
 * goes through PlayerName::make, so it meets the same rules as one made locally.
 */
#include "protocol/src/names.hpp"

#include "protocol/src/codec/utf8.hpp"
#include "vey-common/src/text/text.hpp"

namespace vey_protocol {

namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

// Expects valid UTF-8 and counts code points, not bytes. When several rules are broken the
// earliest check decides: a lone tab is Control, though it is white space too.
std::optional<NameRefusal> name_refusal(std::string_view text) {
  if (text.empty()) return NameRefusal::Empty;
  std::size_t characters = 0;
  bool control = false;
  char32_t first = 0;
  char32_t last = 0;
  for (std::size_t at = 0; at < text.size();) {
    const codec::Scalar scalar = codec::scalar_at(text, at);
    if (characters == 0) first = scalar.value;
    last = scalar.value;
    control = control || is_control(scalar.value);
    ++characters;
    // Steps over the whole encoded character, which may take several bytes.
    at += scalar.length;
  }
  if (characters > kMaxNameCharacters) return NameRefusal::TooLong;
  if (control) return NameRefusal::Control;
  // Only the ends matter, so spaces inside a name pass.
  if (is_white_space(first) || is_white_space(last)) return NameRefusal::Spaces;
  return std::nullopt;
}

std::optional<PlayerName> PlayerName::make(std::string text) {
  // The UTF-8 check must come before name_refusal, which decodes the text.
  if (text.size() > kMaxBytes || !vey_common::text::valid_utf8(text) || name_refusal(text)) return std::nullopt;
  return PlayerName(std::move(text));
}

codec::Decoded<PlayerName> PlayerName::decode(codec::BitReader& reader) {
  return codec::checked(
      reader, [](codec::BitReader& r) { return codec::bounded_text(r, kMaxBytes); },
      [](std::string text) { return PlayerName::make(std::move(text)); });
}

codec::Decoded<AssetName> decode_asset_name(codec::BitReader& reader) {
  return codec::checked(
      reader, [](codec::BitReader& r) { return codec::bounded_text(r, AssetName::kMaxBytes); },
      [](const std::string& text) { return AssetName::make(text); });
}

}  // namespace vey_protocol
