#include "vey-client/src/play/session/spoke_address.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "vey-transport/src/noise/server_key.hpp"

namespace vey_client::play::session {

namespace {

#ifdef VEY_SPOKE_HOST
constexpr std::string_view kSpokeHost = VEY_SPOKE_HOST;
#else
constexpr std::string_view kSpokeHost = "spoke.korvane.net";
#endif

#ifdef VEY_SPOKE_KEY
// 64 lower-case hex digits; a malformed constant stops the build rather than the handshake.
consteval std::uint8_t nibble(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  throw "VEY_SPOKE_KEY holds a character that is not a lower-case hex digit";
}
consteval vey_transport::noise::primitives::Key key_of(std::string_view hex) {
  if (hex.size() != 2 * vey_transport::noise::primitives::Key{}.size()) throw "VEY_SPOKE_KEY is not 64 hex digits";
  vey_transport::noise::primitives::Key key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    key[i] = static_cast<std::uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
  }
  return key;
}
constexpr vey_transport::noise::primitives::Key kSpokeKey = key_of(VEY_SPOKE_KEY);
#else
constexpr vey_transport::noise::primitives::Key kSpokeKey = vey_transport::noise::kServerPublicKey;
#endif

#ifdef VEY_SPOKE_PORT_FROM_ENV
// The end-to-end build meets a stand-in spoke on whatever port the system gave it, so that two
// runs on one machine never contend for one port. A missing or malformed value keeps the
// program's own port, which the stand-in doesn't hold, so the run fails where the test can see.
std::uint16_t spoke_port() {
  const char* text = std::getenv("VEY_E2E_SPOKE_PORT");
  if (text == nullptr) return kSpokePort;
  const std::string_view digits(text);
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (error != std::errc{} || end != digits.data() + digits.size() || port == 0) return kSpokePort;
  return port;
}
#else
constexpr std::uint16_t spoke_port() { return kSpokePort; }
#endif

}  // namespace

std::string default_spoke() { return fmt::format("{}:{}", kSpokeHost, spoke_port()); }

vey_transport::noise::primitives::Key spoke_key() { return kSpokeKey; }

}  // namespace vey_client::play::session
