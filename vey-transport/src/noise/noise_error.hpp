#pragma once
// Why the handshake or a transport key failed. The join and the sealer carry it on as text (the
// `error` of their `Noise` variants); `text` words it:
//
// Every error is a plain value (no text inside), cheap to copy through the layers above.
//
//   text(noise_error::NotAuthentic{})          → ChaCha20-Poly1305 open: the message does not authenticate
//   text(noise_error::WrongLength{Message::Response, 47, 48})
//                                              → input size error: a response of 47 bytes, not 48
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "vey-common/src/error/describe.hpp"

namespace vey_transport::noise {

// The step of the cryptographic library that failed.
enum class Step : std::uint8_t {
  KeyGeneration,  // drawing a fresh X25519 key pair
  PrivateKey,     // taking or reading an X25519 private key
  PublicKey,      // reading the public half of an X25519 key
  PeerKey,        // taking the keys of an agreement (ours or theirs)
  Agreement,      // the X25519 agreement itself: refused for a low-order public key
  Seal,           // ChaCha20-Poly1305 sealing
  Open,           // ChaCha20-Poly1305 opening, up to the tag check
};

// The handshake message that had the wrong length.
enum class Message : std::uint8_t {
  Written,   // the message this end wrote
  Read,      // a message of the other end
  Response,  // the responder's message, as the initiator receives it
};

// The turn on which a handshake message was written or read out of order.
enum class Turn : std::uint8_t { Write, Read };

[[nodiscard]] std::string_view display(Step step);
[[nodiscard]] inline auto describe(Step step) {
  constexpr std::string_view kNames[] = {"KeyGeneration", "PrivateKey", "PublicKey", "PeerKey",
                                        "Agreement",     "Seal",       "Open"};
  return vey_common::error::describing::unit_variant(kNames[static_cast<std::size_t>(step)]);
}
[[nodiscard]] inline auto describe(Message message) {
  constexpr std::string_view kNames[] = {"Written", "Read", "Response"};
  return vey_common::error::describing::unit_variant(kNames[static_cast<std::size_t>(message)]);
}
[[nodiscard]] inline auto describe(Turn turn) {
  return vey_common::error::describing::unit_variant(turn == Turn::Write ? "Write" : "Read");
}

namespace noise_error {
// The library refused a step for a reason of its own (a broken installation, no memory, a
// low-order public key in an agreement); `code` is the library's code of its error, 0 when it
// queued none (the text names the code's reason). Not for a message that fails its tag: that is
// `NotAuthentic`.
struct Library {
  Step step;
  std::uint64_t code;
  friend bool operator==(const Library&, const Library&) = default;
};
// A ciphertext too short to hold even its 16-byte tag: nothing was tried.
struct ShorterThanTag {
  std::uint64_t length;
  friend bool operator==(const ShorterThanTag&, const ShorterThanTag&) = default;
};
// The ciphertext's tag does not match: the bytes were altered, or sealed with other keys, another
// nonce or other associated data. The library itself worked, unlike `Library` with step `Open`.
struct NotAuthentic {
  friend bool operator==(const NotAuthentic&, const NotAuthentic&) = default;
};
// A handshake message of the wrong length: too short to carry a key and a tag (`Read`), other than
// the fixed length (`Written`, `Response`). `expected` is the least length for `Read`, the exact
// length otherwise.
struct WrongLength {
  Message message;
  std::uint64_t length;
  std::uint64_t expected;
  friend bool operator==(const WrongLength&, const WrongLength&) = default;
};
// A handshake message written or read when it is the other end's turn, or after the last one.
// Nothing of the message was looked at, unlike `WrongLength`.
struct OutOfTurn {
  Turn turn;
  friend bool operator==(const OutOfTurn&, const OutOfTurn&) = default;
};
// Transport keys were asked of a handshake that has not seen both of its messages.
struct Unfinished {
  friend bool operator==(const Unfinished&, const Unfinished&) = default;
};
// The response authenticated but carries a payload where none is expected.
struct UnexpectedPayload {
  std::uint64_t length;
  friend bool operator==(const UnexpectedPayload&, const UnexpectedPayload&) = default;
};

[[nodiscard]] inline auto describe(const Library& e) {
  using namespace vey_common::error::describing;
  return variant("Library", field("step", e.step), field("code", e.code));
}
[[nodiscard]] inline auto describe(const ShorterThanTag& e) {
  using namespace vey_common::error::describing;
  return variant("ShorterThanTag", field("length", e.length));
}
[[nodiscard]] inline auto describe(const NotAuthentic&) {
  return vey_common::error::describing::unit_variant("NotAuthentic");
}
[[nodiscard]] inline auto describe(const WrongLength& e) {
  using namespace vey_common::error::describing;
  return variant("WrongLength", field("message", e.message), field("length", e.length),
                 field("expected", e.expected));
}
[[nodiscard]] inline auto describe(const OutOfTurn& e) {
  using namespace vey_common::error::describing;
  return variant("OutOfTurn", field("turn", e.turn));
}
[[nodiscard]] inline auto describe(const Unfinished&) {
  return vey_common::error::describing::unit_variant("Unfinished");
}
[[nodiscard]] inline auto describe(const UnexpectedPayload& e) {
  using namespace vey_common::error::describing;
  return variant("UnexpectedPayload", field("length", e.length));
}
}  // namespace noise_error

using NoiseError = std::variant<noise_error::Library, noise_error::ShorterThanTag, noise_error::NotAuthentic,
                                noise_error::WrongLength, noise_error::OutOfTurn, noise_error::Unfinished,
                                noise_error::UnexpectedPayload>;

// The failure in words, as the `Noise` variants of the sealer and the join carry it.
[[nodiscard]] std::string text(const NoiseError& error);

}  // namespace vey_transport::noise
