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
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vey-transport/src/noise/noise_error.hpp"

struct evp_cipher_ctx_st;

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

namespace detail {
struct CipherContextFree {
  void operator()(evp_cipher_ctx_st* ctx) const;
};
using CipherContext = std::unique_ptr<evp_cipher_ctx_st, CipherContextFree>;
}  // namespace detail

// One direction of a link's traffic: ChaCha20-Poly1305 whose key is set into the library's context
// once, so that each message gives the context only its nonce. The bytes are those of `seal` and
// `open` above. The context is made on the first message; a library failure there is that
// message's failure, and the next message tries again. One thread at a time; it may move between
// threads.
//
//   SealingCipher sealing(send_key);
//   VEY_TRY(sealing.seal(counter, {}, plaintext, out));     // as seal(send_key, counter, …)
class SealingCipher {
 public:
  explicit SealingCipher(const Key& key) : key_(key) {}

  // Appends the ciphertext and its tag; the output keeps its length on failure.
  [[nodiscard]] std::expected<void, NoiseError> seal(std::uint64_t nonce, Bytes ad, Bytes plaintext,
                                                     std::vector<std::uint8_t>& out);

 private:
  Key key_;
  detail::CipherContext ctx_;
};

// The receiving half of `SealingCipher`.
class OpeningCipher {
 public:
  explicit OpeningCipher(const Key& key) : key_(key) {}

  // Appends the plaintext of a ciphertext with its tag; the output keeps its length on failure.
  [[nodiscard]] std::expected<void, NoiseError> open(std::uint64_t nonce, Bytes ad, Bytes ciphertext,
                                                     std::vector<std::uint8_t>& out);

 private:
  Key key_;
  detail::CipherContext ctx_;
};

}  // namespace vey_transport::noise::primitives
