/*
 * Builds sealed transport datagrams by appending a 13-byte head, then the ciphertext and its tag,
 * to the caller's buffer. Ordinary datagrams take their nonce from a counter the cipher advances;
 * the goodbye uses a reserved counter and leaves that one alone. Both write the head first and cut
 * the buffer back if sealing fails. The client's own session index is drawn separately from the
 * kernel's random source.
 */
#include "vey-transport/src/noise/send_cipher.hpp"

#include <sys/random.h>

#include <cerrno>

#include "protocol/src/codec/bit_writer.hpp"

namespace vey_transport::noise {

void write_transport_head(std::uint32_t index, std::uint64_t counter, std::vector<std::uint8_t>& out) {
  out.push_back(4);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(index >> (8 * i)));
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(counter >> (8 * i)));
}

std::expected<std::uint64_t, SealError> SendCipher::seal(std::span<const std::uint8_t> plaintext,
                                                         std::vector<std::uint8_t>& out) {
  if (plaintext.size() > kMaxPlaintextBytes) return std::unexpected(seal_error::TooLong{plaintext.size()});
  if (counter_ == kGoodbyeCounter) return std::unexpected(seal_error::Exhausted{});
  const std::size_t start = out.size();
  write_transport_head(index_, counter_, out);
  if (auto sealed = sealing_.seal(counter_, {}, plaintext, out); !sealed) {
    out.resize(start);
    return std::unexpected(seal_error::Noise{std::move(sealed).error()});
  }
  // Advances only after a successful seal, so a failed call leaves this counter value for the next
  // attempt.
  return counter_++;
}

std::expected<void, NoiseError> seal_goodbye(const Keys& keys, std::uint32_t index,
                                             vey_protocol::GoodbyeReason reason,
                                             std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> plaintext;
  vey_protocol::codec::BitWriter writer(plaintext);
  vey_protocol::encode(writer, reason);
  writer.finish();
  const std::size_t start = out.size();
  write_transport_head(index, kGoodbyeCounter, out);
  // The fixed 30-byte size leaves 30 - 13 - 16 = 1 byte for the encoded reason.
  if (auto sealed = keys.seal(kGoodbyeCounter, plaintext, out); !sealed) {
    out.resize(start);
    return sealed;
  }
  return {};
}

std::expected<SessionIndex, std::optional<std::int32_t>> SessionIndex::random() {
  std::uint8_t bytes[4];
  std::size_t got = 0;
  // A call may be interrupted or deliver fewer bytes than asked, so the loop continues from what
  // it already has.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::optional<std::int32_t>(errno));
    }
    if (n == 0) return std::unexpected(std::nullopt);
    got += static_cast<std::size_t>(n);
  }
  return SessionIndex{static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24};
}

}  // namespace vey_transport::noise
