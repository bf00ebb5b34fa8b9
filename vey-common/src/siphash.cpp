/*
 * Computes a keyed 64-bit hash: two key words seed a four-word state, the message is absorbed in
 * 8-byte blocks, and a closing block and three extra rounds finish it.
 */
#include "vey-common/src/siphash.hpp"

#include <bit>

namespace vey_common {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() noexcept {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void absorb(std::uint64_t m) noexcept {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

}  // namespace

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> message) noexcept {
  State s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
          k1 ^ 0x7465646279746573ull};
  const std::size_t whole = message.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = 0;
    // Shifting bytes in, lowest first, gives the same word on either host byte order.
    for (std::size_t k = 0; k < 8; ++k) m |= static_cast<std::uint64_t>(message[i + k]) << (8 * k);
    s.absorb(m);
  }
  // The closing block is absorbed even with no bytes left over; an 11-byte message puts 11 in the
  // top byte and bytes 8 to 10 lowest.
  std::uint64_t last = static_cast<std::uint64_t>(message.size() & 0xff) << 56;
  for (std::size_t k = whole; k < message.size(); ++k) last |= static_cast<std::uint64_t>(message[k]) << (8 * (k - whole));
  s.absorb(last);
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace vey_common
