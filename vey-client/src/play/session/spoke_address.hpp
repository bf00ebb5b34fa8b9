#pragma once
// The spoke that the player's join goes to unless told otherwise (its host name and port 7777),
// and the static public key that only that spoke's private key answers to.
//
// Both are fixed when the program is built: this file's source is the only one that a test build
// of the program compiles differently (VEY_SPOKE_HOST, VEY_SPOKE_KEY, VEY_SPOKE_PORT_FROM_ENV), so
// the program itself has no switch that points it at another server.
#include <cstdint>
#include <string>

#include "vey-transport/src/noise/primitives.hpp"

namespace vey_client::play::session {

inline constexpr std::uint16_t kSpokePort = 7777;

// "host:7777".
[[nodiscard]] std::string default_spoke();

// The key the handshake expects of the spoke.
[[nodiscard]] vey_transport::noise::primitives::Key spoke_key();

}  // namespace vey_client::play::session
