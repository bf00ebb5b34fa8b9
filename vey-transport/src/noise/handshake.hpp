#pragma once
// Noise_NK_25519_ChaChaPoly_BLAKE2s: the initiator knows the responder's static key beforehand.
//
//   -> e, es        48 bytes: the initiator's ephemeral key and the tag of an empty payload
//   <- e, ee        48 bytes: the responder's ephemeral key and the tag of an empty payload
//
// Both roles run the same state, so a stand-in server in the tests speaks with this very code.
// The transport keys take an explicit nonce with every call (the datagram's counter) and keep no
// state, so they can be shared across threads.
//
//   auto initiator = VEY_TRY(Initiator::start(kServerPublicKey));
//   send(initiator.message());
//   std::shared_ptr<const Keys> keys = VEY_TRY(std::move(initiator).finish(response));
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vey-common/src/error/try.hpp"
#include "vey-transport/src/noise/noise_error.hpp"
#include "vey-transport/src/noise/primitives.hpp"

namespace vey_transport::noise {

using primitives::Key;
inline constexpr std::string_view kProtocolName = "Noise_NK_25519_ChaChaPoly_BLAKE2s";
inline constexpr std::size_t kHandshakeMessageBytes = 48;
using HandshakeMessage = std::array<std::uint8_t, kHandshakeMessageBytes>;

// The transport keys of one link, as seen from one end.
class Keys {
 public:
  Keys(const Key& send, const Key& receive) : send_(send), receive_(receive) {}

  // Appends the plaintext (ciphertext length - 16 bytes); the output keeps its length on failure.
  [[nodiscard]] std::expected<void, NoiseError> open(std::uint64_t nonce, std::span<const std::uint8_t> ciphertext,
                                                      std::vector<std::uint8_t>& out) const;
  // Appends the ciphertext (plaintext length + 16 bytes); the output keeps its length on failure.
  [[nodiscard]] std::expected<void, NoiseError> seal(std::uint64_t nonce, std::span<const std::uint8_t> plaintext,
                                                      std::vector<std::uint8_t>& out) const;

  // The two directions with their keys set once, for the messages of one link's one thread.
  [[nodiscard]] primitives::SealingCipher sealing() const { return primitives::SealingCipher(send_); }
  [[nodiscard]] primitives::OpeningCipher opening() const { return primitives::OpeningCipher(receive_); }

 private:
  Key send_;
  Key receive_;
};

// The handshake of one end. A message written or read out of turn, or after the last one, fails.
class HandshakeState {
 public:
  // The initiator, with the responder's static public key; `ephemeral` fixes the ephemeral secret
  // (test vectors), otherwise a fresh one is drawn when the first message is written.
  [[nodiscard]] static HandshakeState initiator(const Key& remote_static, std::optional<Key> ephemeral = std::nullopt);
  // The responder, with its static key pair.
  [[nodiscard]] static HandshakeState responder(const primitives::KeyPair& local_static,
                                                std::optional<Key> ephemeral = std::nullopt);

  // Appends the next message carrying `payload`.
  [[nodiscard]] std::expected<void, NoiseError> write_message(std::span<const std::uint8_t> payload,
                                                               std::vector<std::uint8_t>& out);
  // Appends the payload of the next message.
  [[nodiscard]] std::expected<void, NoiseError> read_message(std::span<const std::uint8_t> message,
                                                              std::vector<std::uint8_t>& payload);
  [[nodiscard]] bool is_finished() const noexcept { return step_ == 2; }
  // The transport keys once both messages went through.
  [[nodiscard]] std::expected<std::shared_ptr<const Keys>, NoiseError> split() const;

 private:
  HandshakeState(bool initiator, std::optional<Key> ephemeral_secret);

  void mix_hash(std::span<const std::uint8_t> data);
  void mix_key(const Key& input);
  [[nodiscard]] std::expected<void, NoiseError> encrypt_and_hash(std::span<const std::uint8_t> plaintext,
                                                                  std::vector<std::uint8_t>& out);
  [[nodiscard]] std::expected<void, NoiseError> decrypt_and_hash(std::span<const std::uint8_t> ciphertext,
                                                                  std::vector<std::uint8_t>& out);
  [[nodiscard]] std::expected<void, NoiseError> take_ephemeral();

  bool initiator_;
  int step_ = 0;
  Key chaining_{};
  Key hash_{};
  std::optional<Key> key_;
  std::uint64_t nonce_ = 0;
  std::optional<Key> ephemeral_secret_;
  std::optional<primitives::KeyPair> ephemeral_;
  std::optional<primitives::KeyPair> local_static_;
  Key remote_static_{};
  Key remote_ephemeral_{};
};

// Writes the state's next message with an empty payload into exactly N bytes; a message of any
// other length is `WrongLength` (`Written`).
template <std::size_t N>
[[nodiscard]] std::expected<std::array<std::uint8_t, N>, NoiseError> write_whole(HandshakeState& state) {
  std::vector<std::uint8_t> out;
  VEY_TRY(state.write_message({}, out));
  if (out.size() != N) return std::unexpected(noise_error::WrongLength{Message::Written, out.size(), N});
  std::array<std::uint8_t, N> whole{};
  std::copy(out.begin(), out.end(), whole.begin());
  return whole;
}

// The initiator after its first message; consumed by `finish`.
class Initiator {
 public:
  [[nodiscard]] static std::expected<Initiator, NoiseError> start(const Key& server_public,
                                                                   std::optional<Key> ephemeral = std::nullopt);

  [[nodiscard]] const HandshakeMessage& message() const noexcept { return message_; }

  // Reads the response (an empty payload expected) and turns the state into transport keys.
  [[nodiscard]] std::expected<std::shared_ptr<const Keys>, NoiseError> finish(
      std::span<const std::uint8_t> response) &&;

 private:
  Initiator(HandshakeState state, const HandshakeMessage& message) : state_(std::move(state)), message_(message) {}
  HandshakeState state_;
  HandshakeMessage message_;
};

}  // namespace vey_transport::noise
