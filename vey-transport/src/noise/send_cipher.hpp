#pragma once
// Sealing transport datagrams: byte 4, the receiver's session index (4 bytes little-endian), the
// counter (8 bytes little-endian, also the nonce), then the sealed plaintext with its 16-byte tag.
// The counter 2^64 - 2 is kept for the goodbye, which is sealed with the keys directly so that any
// thread can say goodbye while the receive task goes on sealing.
//
//   SendCipher cipher(keys, server_index);
//   std::uint64_t counter = VEY_TRY(cipher.seal(plaintext, datagram));
//   VEY_TRY(seal_goodbye(*keys, server_index, GoodbyeReason::Quit, out));   // 30 bytes
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "protocol/src/admission.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-transport/src/noise/handshake.hpp"

namespace vey_transport::noise {

inline constexpr std::size_t kTransportHeadBytes = 13;
inline constexpr std::uint64_t kGoodbyeCounter = 18446744073709551614ull;  // 2^64 - 2
// 13 head bytes + 1171 plaintext bytes + 16 tag bytes = 1200.
inline constexpr std::size_t kMaxPlaintextBytes = 1171;
inline constexpr std::size_t kGoodbyeDatagramBytes = 30;

// Why a datagram could not be sealed. Nothing was appended and the counter stayed in every case.
namespace seal_error {
// The plaintext cannot fit a 1200-byte datagram (1172 bytes or more); `length` is its length. The
// cipher was not asked.
struct TooLong {
  std::uint64_t length;
  friend bool operator==(const TooLong&, const TooLong&) = default;
};
// The counter reached the one kept for the goodbye: the link can seal no other datagram, ever.
struct Exhausted {
  friend bool operator==(const Exhausted&, const Exhausted&) = default;
};
// The plaintext fit and a counter was free, but the cipher itself failed. Its JSON and debug forms
// carry the failure as text.
struct Noise {
  NoiseError error;
  friend bool operator==(const Noise&, const Noise&) = default;
};
inline auto describe(const TooLong& e) {
  using namespace vey_common::error::describing;
  return variant("TooLong", field("length", e.length));
}
inline auto describe(const Exhausted&) { return vey_common::error::describing::unit_variant("Exhausted"); }
inline auto describe(const Noise& e) {
  using namespace vey_common::error::describing;
  return variant("Noise", field("error", text(e.error)));
}
}  // namespace seal_error
using SealError = std::variant<seal_error::TooLong, seal_error::Exhausted, seal_error::Noise>;

class SendCipher {
 public:
  SendCipher(const std::shared_ptr<const Keys>& keys, std::uint32_t index, std::uint64_t counter = 0)
      : sealing_(keys->sealing()), counter_(counter), index_(index) {}

  // Appends a whole transport datagram and returns the counter it used; on failure nothing is
  // appended and the counter stays.
  [[nodiscard]] std::expected<std::uint64_t, SealError> seal(std::span<const std::uint8_t> plaintext,
                                                             std::vector<std::uint8_t>& out);

  [[nodiscard]] std::uint64_t counter() const noexcept { return counter_; }

 private:
  primitives::SealingCipher sealing_;
  std::uint64_t counter_;
  std::uint32_t index_;
};

// Appends the 30-byte goodbye datagram; on failure nothing is appended.
[[nodiscard]] std::expected<void, NoiseError> seal_goodbye(const Keys& keys, std::uint32_t index,
                                                           vey_protocol::GoodbyeReason reason,
                                                           std::vector<std::uint8_t>& out);

// The client's end of one link, drawn from the operating system for every handshake.
struct SessionIndex {
  std::uint32_t value;

  // The operating system's error code (none when the failure carried no code).
  [[nodiscard]] static std::expected<SessionIndex, std::optional<std::int32_t>> random();
};

// The transport head: byte 4, the index, the counter.
void write_transport_head(std::uint32_t index, std::uint64_t counter, std::vector<std::uint8_t>& out);

}  // namespace vey_transport::noise
