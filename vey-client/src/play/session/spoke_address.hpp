#pragma once
// The spoke that the player's join goes to unless told otherwise: its host name and port 7777.
#include <cstdint>
#include <string>

namespace vey_client::play::session {

inline constexpr std::uint16_t kSpokePort = 7777;

// "host:7777". A test build puts a stand-in's host here (the CMake cache variable VEY_SPOKE_HOST).
[[nodiscard]] std::string default_spoke();

}  // namespace vey_client::play::session
