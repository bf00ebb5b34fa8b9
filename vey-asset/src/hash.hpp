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
#include <variant>

#include "vey-asset/src/root.hpp"
#include "vey-common/src/error/describe.hpp"

namespace vey_asset::hash {

// The message of every refusal of a text that is not a hash's text form.
inline constexpr std::string_view kNotAHashText =
    "a content hash that isn't 24 lowercase hex characters";

// Why a text is not a hash's text form. Both give the one message `kNotAHashText`; the
// variant says which check failed first.
namespace not_a_hash {
// The text is not 24 bytes long, whatever its bytes.
struct Length {
  std::uint64_t length;
  friend bool operator==(const Length&, const Length&) = default;
};
// The text is 24 bytes long, but byte `at` is neither a digit 0-9 nor a letter a-f (an upper-case
// digit is refused here).
struct Digit {
  std::uint64_t at;
  friend bool operator==(const Digit&, const Digit&) = default;
};

[[nodiscard]] inline auto describe(const Length& e) {
  using namespace vey_common::error::describing;
  return variant("Length", vey_common::error::describing::field("length", e.length));
}
[[nodiscard]] inline auto describe(const Digit& e) {
  using namespace vey_common::error::describing;
  return variant("Digit", vey_common::error::describing::field("at", e.at));
}
}  // namespace not_a_hash
using NotAHash = std::variant<not_a_hash::Length, not_a_hash::Digit>;

// The refusal's message: `kNotAHashText` for every variant.
[[nodiscard]] constexpr std::string_view message(const NotAHash&) { return kNotAHashText; }

class ContentHash {
 public:
  static constexpr std::size_t kSize = 12;
  using Bytes = std::array<std::uint8_t, kSize>;

  constexpr ContentHash() = default;
  constexpr explicit ContentHash(const Bytes& bytes) : bytes_(bytes) {}

  [[nodiscard]] static ContentHash of(std::span<const std::uint8_t> bytes);

  // Strict: exactly 24 bytes, each 0-9 or a-f.
  [[nodiscard]] static std::expected<ContentHash, NotAHash> from_text(std::string_view text);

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
    const auto raw = VEY_TRY(r.bytes(hash::ContentHash::kSize));
    hash::ContentHash::Bytes bytes{};
    std::copy(raw.begin(), raw.end(), bytes.begin());
    return hash::ContentHash(bytes);
  }
};
}  // namespace vey_asset::root
