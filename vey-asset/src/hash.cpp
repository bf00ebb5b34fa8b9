/*
 * Computes a content hash with BLAKE3 and converts it to and from hex text. `text` and `from_text`
 * both put the high half of a byte first, so a hash survives the round trip unchanged.
 */
#include "vey-asset/src/hash.hpp"

#include <blake3.h>
#include <fmt/format.h>

namespace vey_asset::hash {

ContentHash ContentHash::of(std::span<const std::uint8_t> bytes) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, bytes.data(), bytes.size());
  Bytes out{};
  blake3_hasher_finalize(&hasher, out.data(), out.size());
  return ContentHash(out);
}

std::expected<ContentHash, NotAHash> ContentHash::from_text(std::string_view text) {
  // Checked before any digit is looked at, which keeps the indexing below within the text.
  if (text.size() != 2 * kSize) return std::unexpected(not_a_hash::Length{text.size()});
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  Bytes out{};
  for (std::size_t i = 0; i < kSize; ++i) {
    const int high = nibble(text[2 * i]);
    const int low = nibble(text[2 * i + 1]);
    // The high digit is tested first, so the reported offset is that of the earliest bad
    // character: "0G…" gives `Digit{1}`.
    if (high < 0) return std::unexpected(not_a_hash::Digit{2 * i});
    if (low < 0) return std::unexpected(not_a_hash::Digit{2 * i + 1});
    // For "23" this is 2 << 4 | 3, which is 35.
    out[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return ContentHash(out);
}

std::string ContentHash::text() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(2 * kSize, '0');
  for (std::size_t i = 0; i < kSize; ++i) {
    out[2 * i] = kDigits[bytes_[i] >> 4];
    out[2 * i + 1] = kDigits[bytes_[i] & 0xF];
  }
  return out;
}

std::string ContentHash::debug() const {
  return fmt::format("ContentHash([{}])", fmt::join(bytes_, ", "));
}

vey_common::error::describing::Shown describe(const ContentHash& hash) {
  return vey_common::error::describing::shown(hash.text());
}

}  // namespace vey_asset::hash
