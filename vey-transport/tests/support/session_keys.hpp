/*
 * Plays both sides of the handshake in memory, with no socket: the responder reads the initiator's
 * message, its reply finishes the initiator, and each side yields its own key set.
 */
#pragma once
// Test support: both ends' transport keys from one real handshake.
#include <memory>
#include <utility>
#include <vector>

#include "vey-transport/src/noise/handshake.hpp"
#include "vey-transport/tests/support/bytes.hpp"

namespace vey_transport::testing {

struct SessionKeys {
  std::shared_ptr<const noise::Keys> client;
  std::shared_ptr<const noise::Keys> server;
};

[[nodiscard]] inline SessionKeys session_keys() {
  auto server_pair = *noise::primitives::from_secret(key_from_hex(kTestServerSecret));
  auto initiator = *noise::Initiator::start(server_pair.public_key);
  noise::HandshakeState responder = noise::HandshakeState::responder(server_pair);
  // read_message needs somewhere to put the handshake's payload; nothing reads it afterwards.
  std::vector<std::uint8_t> payload;
  static_cast<void>(responder.read_message(initiator.message(), payload));
  auto response = *noise::write_whole<noise::kHandshakeMessageBytes>(responder);
  return SessionKeys{*std::move(initiator).finish(response), *responder.split()};
}

}  // namespace vey_transport::testing
