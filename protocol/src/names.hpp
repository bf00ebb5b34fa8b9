#pragma once
// Texts on the wire: bounded UTF-8 strings, player names and their rule.
//
//   auto name = PlayerName::make("Vega");           // some
//   name_refusal(" Vega")  == NameRefusal::Spaces
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/src/asset_name.hpp"
#include "protocol/src/codec/forms.hpp"
#include "protocol/src/codec/utf8.hpp"
#include "vey-common/src/text/text.hpp"

namespace vey_protocol {

// A UTF-8 text of at most N bytes. Wire: varint byte length, then the bytes.
template <std::size_t N>
class BoundedString {
 public:
  static constexpr std::size_t kMaxBytes = N;

  [[nodiscard]] static std::optional<BoundedString> make(std::string text) {
    if (text.size() > N || !vey_common::text::valid_utf8(text)) return std::nullopt;
    return BoundedString(std::move(text));
  }
  [[nodiscard]] std::string_view text() const noexcept { return text_; }

  [[nodiscard]] static codec::Decoded<BoundedString> decode(codec::BitReader& reader) {
    return BoundedString(VEY_TRY(codec::bounded_text(reader, N)));
  }

  friend bool operator==(const BoundedString&, const BoundedString&) = default;

 private:
  explicit BoundedString(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// Why a text is not a player name, in the order the rules are tried.
enum class NameRefusal : std::uint8_t {
  Empty = 0,    // the text is empty
  TooLong = 1,  // more than 24 characters (scalar values, not bytes)
  Control = 2,  // a character below U+0020 or from U+007F to U+009F
  Spaces = 3,   // white space first or last
};

inline constexpr std::size_t kMaxNameCharacters = 24;

// The first rule that `text` (valid UTF-8) breaks, or none.
[[nodiscard]] std::optional<NameRefusal> name_refusal(std::string_view text);

// A player's (or class's) name: a BoundedString<96> that `name_refusal` accepts.
class PlayerName {
 public:
  static constexpr std::size_t kMaxBytes = 96;

  [[nodiscard]] static std::optional<PlayerName> make(std::string text);
  [[nodiscard]] std::string_view text() const noexcept { return text_; }

  // OutOfRange at the length for a text that the name rule refuses.
  [[nodiscard]] static codec::Decoded<PlayerName> decode(codec::BitReader& reader);

  friend bool operator==(const PlayerName&, const PlayerName&) = default;

 private:
  explicit PlayerName(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// An asset name on the wire: a BoundedString<64> that `AssetName::make` accepts
// (OutOfRange at the length otherwise).
[[nodiscard]] codec::Decoded<AssetName> decode_asset_name(codec::BitReader& reader);

}  // namespace vey_protocol
