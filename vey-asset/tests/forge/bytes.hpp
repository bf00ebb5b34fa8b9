#pragma once
// Little-endian byte building shared by the writers of test files.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vey_asset::forge {

using Bytes = std::vector<std::uint8_t>;

inline void put_le(Bytes& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline void set_le(Bytes& out, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void append(Bytes& out, std::span<const std::uint8_t> more) {
  out.insert(out.end(), more.begin(), more.end());
}
inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Bytes from hexadecimal digits; spaces are ignored ("80 00" → {0x80, 0x00}).
Bytes hex(std::string_view digits);

}  // namespace vey_asset::forge
