#include "vey-client/src/play/session/spoke_address.hpp"

#include <string_view>

#include <fmt/format.h>

namespace vey_client::play::session {

namespace {
#ifdef VEY_SPOKE_HOST
constexpr std::string_view kSpokeHost = VEY_SPOKE_HOST;
#else
constexpr std::string_view kSpokeHost = "spoke.korvane.net";
#endif
}  // namespace

std::string default_spoke() { return fmt::format("{}:{}", kSpokeHost, kSpokePort); }

}  // namespace vey_client::play::session
