/*
 * Converts between hexadecimal text and bytes, with key_from_hex building on from_hex, and holds
 * the secret text of the test server's key pair.
 */
#pragma once
// Test support: hexadecimal texts and the test server's key pair.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vey-transport/src/noise/primitives.hpp"

namespace vey_transport::testing {

[[nodiscard]] inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  // Takes two digits at a time, so "0aff" gives 10 and 255. An odd last digit is dropped, and a
  // pair such as "zz" makes std::stoul throw.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

[[nodiscard]] inline noise::primitives::Key key_from_hex(std::string_view hex) {
  noise::primitives::Key key{};
  const auto bytes = from_hex(hex);
  // A shorter text leaves the key's tail zero. The text must not hold more bytes than the key,
  // since the copy has no bound of its own.
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

[[nodiscard]] inline std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// The stand-in spoke's static key pair (never the production server's).
inline constexpr std::string_view kTestServerSecret = "b86901f4bf0d1c4190d82a1f2c68aa610a9ab760dbc8165fa4169eb8e03a1f19";

}  // namespace vey_transport::testing
