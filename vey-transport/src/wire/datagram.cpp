/*
 * Translates between raw datagrams and their typed forms. Parsing checks the total size and the
 * type byte before any field, then the length rule of that type, so the unchecked little-endian
 * readers run only on offsets known to exist. Messages and ciphertexts stay views into the input,
 * while cookies are copied out. The writers produce the two datagrams that a client sends before
 * transport begins.
 */
#include "vey-transport/src/wire/datagram.hpp"

#include <algorithm>

#include "vey-common/src/error/try.hpp"

namespace vey_transport::wire {

namespace {

// Reads from the highest byte down, so 78 56 34 12 gives 0x12345678. The caller must have checked
// that four bytes exist at the offset.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

std::uint64_t u64_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

Cookie cookie_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  Cookie cookie{};
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kCookieBytes, cookie.begin());
  return cookie;
}

}  // namespace

std::expected<Datagram, WireError> parse(std::span<const std::uint8_t> bytes) {
  using namespace wire_error;
  using vey_protocol::session::Prelude;
  if (bytes.empty()) return std::unexpected(NoBytes{});
  const std::uint8_t type = bytes[0];
  const std::uint64_t length = bytes.size();
  const auto bad_length = [&] { return std::unexpected(BadLength{type, length}); };
  // Size is tested before type, so a 1300-byte datagram of unknown type reports BadLength rather
  // than UnknownType.
  if (length > kMaxDatagramBytes) return bad_length();
  if (type > 4) return std::unexpected(UnknownType{type});
  switch (type) {
    case 0: {
      if (length != kOpenBytes) return bad_length();
      auto read = VEY_TRY(Prelude::read(bytes.subspan(1)), vey_common::error::into<BadPrelude>);
      // Two outcomes are kept apart: a fault in the prelude has already returned BadPrelude above,
      // while an empty result counts as a wrong length.
      if (!read) return bad_length();
      return datagram::Open{std::move(read->prelude)};
    }
    case 1: {
      auto read = VEY_TRY(Prelude::read(bytes.subspan(1)), vey_common::error::into<BadPrelude>);
      if (!read) return bad_length();
      const std::size_t used = 1 + read->used;
      // The prelude's length varies, so the cookie must fill exactly what remains: with 40 prelude
      // bytes only a 57-byte datagram passes.
      if (length - used != kCookieBytes) return bad_length();
      return datagram::Answer{std::move(read->prelude), cookie_at(bytes, used)};
    }
    case 2:
      if (length != kInitiationBytes) return bad_length();
      // The offsets follow from the layout: 1 + 16 = 17 for the index, 17 + 4 = 21 for the
      // message, and 21 + 48 = 69 in total.
      return datagram::Initiation{cookie_at(bytes, 1), u32_at(bytes, 17), bytes.subspan(21, kMessageBytes)};
    case 3:
      if (length != kResponseBytes) return bad_length();
      return datagram::Response{u32_at(bytes, 1), u32_at(bytes, 5), bytes.subspan(9, kMessageBytes)};
    // Only type 4 gets here, since larger values were refused above. The minimum of 29 is the
    // 13-byte head plus a 16-byte tag, which means an empty plaintext is accepted.
    default:
      if (length < kMinTransportBytes) return bad_length();
      return datagram::Transport{u32_at(bytes, 1), u64_at(bytes, 5), bytes.subspan(13)};
  }
}

void write_initiation(const Cookie& cookie, std::uint32_t index, std::span<const std::uint8_t, kMessageBytes> message,
                      std::vector<std::uint8_t>& out) {
  out.push_back(2);
  out.insert(out.end(), cookie.begin(), cookie.end());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(index >> (8 * i)));
  out.insert(out.end(), message.begin(), message.end());
}

std::vector<std::uint8_t> open_datagram(const vey_protocol::session::Prelude& prelude) {
  // The braces make one byte of value 0, the type; parentheses would make an empty vector.
  std::vector<std::uint8_t> out{0};
  prelude.write(out);
  out.resize(kOpenBytes, 0);
  return out;
}

}  // namespace vey_transport::wire
