#pragma once
// The three primitives of Noise_NK_25519_ChaChaPoly_BLAKE2s on OpenSSL: X25519, ChaCha20-Poly1305
// with the Noise nonce (four zero bytes, then the 64-bit counter little-endian), and BLAKE2s-256 with
// the HMAC and HKDF built on it. A failure names the step and carries the library's own text.
//
//   auto pair = generate();                       // fresh ephemeral key pair
//   auto shared = dh(pair->secret, their_public);
//   seal(key, nonce, ad, plaintext, out);         // appends plaintext.size() + 16 bytes
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vey-transport/src/noise/noise_error.hpp"

namespace vey_transport::noise::primitives {

inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kTagBytes = 16;
using Key = std::array<std::uint8_t, kKeyBytes>;
using Bytes = std::span<const std::uint8_t>;

struct KeyPair {
  Key secret;
  Key public_key;
};

[[nodiscard]] std::expected<KeyPair, NoiseError> generate();
// The pair of a given secret (fixed keys for tests and for a stand-in server).
[[nodiscard]] std::expected<KeyPair, NoiseError> from_secret(const Key& secret);
[[nodiscard]] std::expected<Key, NoiseError> dh(const Key& secret, const Key& their_public);

[[nodiscard]] Key blake2s(std::span<const Bytes> parts);
[[nodiscard]] Key hmac(const Key& key, std::span<const Bytes> parts);
// HKDF with two outputs, as Noise uses it.
[[nodiscard]] std::pair<Key, Key> hkdf2(const Key& chaining, Bytes input);

// Append the ciphertext and its tag; the output keeps its length on failure.
[[nodiscard]] std::expected<void, NoiseError> seal(const Key& key, std::uint64_t nonce, Bytes ad, Bytes plaintext,
                                                   std::vector<std::uint8_t>& out);
// Append the plaintext of a ciphertext with its tag; the output keeps its length on failure.
[[nodiscard]] std::expected<void, NoiseError> open(const Key& key, std::uint64_t nonce, Bytes ad, Bytes ciphertext,
                                                   std::vector<std::uint8_t>& out);

}  // namespace vey_transport::noise::primitives
