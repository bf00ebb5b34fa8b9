#pragma once
// Outer datagrams: at most 1200 bytes, the first byte names the type (integers little-endian).
//
//   0 Open        client  88 bytes   the session prelude, then zero bytes
//   1 Answer      server  1+p+16     the server's prelude, then a 16-byte cookie, nothing after it
//   2 Initiation  client  69 bytes   cookie (16), client session index (4), handshake message (48)
//   3 Response    server  57 bytes   receiver index (4), sender index (4), handshake response (48)
//   4 Transport   both    29..1200   receiver index (4), counter (8), ciphertext with its tag (>= 16)
//
// The parsed form borrows the received bytes (message and ciphertext views), so it lives no longer
// than the receive buffer.
//
//   auto datagram = parse(bytes);
//   if (auto* t = std::get_if<datagram::Transport>(&*datagram)) link.receive(t->receiver, t->counter, t->ciphertext, …);
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <variant>
#include <vector>

#include "protocol/src/session/prelude.hpp"
#include "vey-common/src/error/describe.hpp"

namespace vey_transport::wire {

inline constexpr std::size_t kMaxDatagramBytes = 1200;
inline constexpr std::size_t kOpenBytes = 88;
inline constexpr std::size_t kInitiationBytes = 69;
inline constexpr std::size_t kResponseBytes = 57;
inline constexpr std::size_t kMinTransportBytes = 29;
inline constexpr std::size_t kCookieBytes = 16;
inline constexpr std::size_t kMessageBytes = 48;
using Cookie = std::array<std::uint8_t, kCookieBytes>;

namespace datagram {
struct Open {
  vey_protocol::session::Prelude prelude;
};
struct Answer {
  vey_protocol::session::Prelude prelude;
  Cookie cookie;
};
struct Initiation {
  Cookie cookie;
  std::uint32_t index;
  std::span<const std::uint8_t> message;  // 48 bytes
};
struct Response {
  std::uint32_t receiver;
  std::uint32_t sender;
  std::span<const std::uint8_t> message;  // 48 bytes
};
struct Transport {
  std::uint32_t receiver;
  std::uint64_t counter;
  std::span<const std::uint8_t> ciphertext;  // length - 13 bytes
};
}  // namespace datagram
using Datagram = std::variant<datagram::Open, datagram::Answer, datagram::Initiation, datagram::Response,
                              datagram::Transport>;

namespace wire_error {
struct NoBytes {
  friend bool operator==(const NoBytes&, const NoBytes&) = default;
};
struct BadLength {
  std::uint8_t type_byte;
  std::uint64_t length;
  friend bool operator==(const BadLength&, const BadLength&) = default;
};
struct UnknownType {
  std::uint8_t type_byte;
  friend bool operator==(const UnknownType&, const UnknownType&) = default;
};
struct BadPrelude {
  vey_protocol::session::PreludeFault fault;
  friend bool operator==(const BadPrelude&, const BadPrelude&) = default;
};
inline auto describe(const NoBytes&) { return vey_common::error::describing::unit_variant("NoBytes"); }
inline auto describe(const BadLength& e) {
  using namespace vey_common::error::describing;
  return variant("BadLength", field("type_byte", e.type_byte), field("length", e.length));
}
inline auto describe(const UnknownType& e) {
  using namespace vey_common::error::describing;
  return variant("UnknownType", field("type_byte", e.type_byte));
}
}  // namespace wire_error
using WireError = std::variant<wire_error::NoBytes, wire_error::BadLength, wire_error::UnknownType,
                               wire_error::BadPrelude>;

[[nodiscard]] std::expected<Datagram, WireError> parse(std::span<const std::uint8_t> bytes);

// Appends the 69-byte initiation.
void write_initiation(const Cookie& cookie, std::uint32_t index, std::span<const std::uint8_t, kMessageBytes> message,
                      std::vector<std::uint8_t>& out);

// The 88-byte open datagram of a prelude.
[[nodiscard]] std::vector<std::uint8_t> open_datagram(const vey_protocol::session::Prelude& prelude);

}  // namespace vey_transport::wire
