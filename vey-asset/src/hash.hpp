#pragma once
// Built files are named and checked by their content: `ContentHash` is the first 12 bytes of the
// BLAKE3 output of a file's bytes (the plain hashing mode: no key, no derivation context).
//
//   auto hash = ContentHash::of(bytes);
//   std::string name = hash.text();        // "0123456789abcdef01234567": also the file's name
//   auto back = ContentHash::from_text(name);
//
// Forms: text (24 lower-case hex digits), JSON (the text as a string), TOML (a string holding the
// text), the compact root encoding (the 12 bytes as they are), debug ("ContentHash([1, 35, …])").
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "vey-asset/src/root.hpp"
#include "vey-common/src/error/describe.hpp"

namespace vey_asset::hash {

// The refusal of a text that is not a hash's text form.
inline constexpr std::string_view not_a_hash_text =
    "a content hash that isn't 24 lowercase hex characters";

class ContentHash {
 public:
  static constexpr std::size_t size = 12;
  using Bytes = std::array<std::uint8_t, size>;

  constexpr ContentHash() = default;
  constexpr explicit ContentHash(const Bytes& bytes) : bytes_(bytes) {}

  [[nodiscard]] static ContentHash of(std::span<const std::uint8_t> bytes);

  // Strict: exactly 24 bytes, each 0-9 or a-f; anything else gives `not_a_hash_text`.
  [[nodiscard]] static std::expected<ContentHash, std::string> from_text(std::string_view text);

  [[nodiscard]] const Bytes& bytes() const { return bytes_; }
  [[nodiscard]] std::string text() const;
  // The debug form: "ContentHash([1, 35, 69, …])", the bytes in decimal.
  [[nodiscard]] std::string debug() const;

  bool operator==(const ContentHash&) const = default;
  auto operator<=>(const ContentHash&) const = default;

 private:
  Bytes bytes_{};
};

// Described by its text form (JSON: the 24 digits as a string).
[[nodiscard]] vey_common::error::describing::Shown describe(const ContentHash& hash);

}  // namespace vey_asset::hash

namespace vey_asset::root {
template <>
struct Codec<hash::ContentHash> {
  static Result<hash::ContentHash> read(Reader& r) {
    const auto raw = VEY_TRY(r.bytes(hash::ContentHash::size));
    hash::ContentHash::Bytes bytes{};
    std::copy(raw.begin(), raw.end(), bytes.begin());
    return hash::ContentHash(bytes);
  }
};
}  // namespace vey_asset::root
