#pragma once
// Why a join or a bind failed, with their JSON and debug forms.
//
//   json(JoinError{join_error::Silent{spoke, waited}})  → {"Silent":{"spoke":"127.0.0.1:4000","waited":{…}}}
#include <asio/ip/udp.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "protocol/src/build_id.hpp"
#include "protocol/src/json.hpp"
#include "protocol/src/session/admission.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/io_failure.hpp"
#include "vey-common/src/isolation/poison.hpp"
#include "vey-common/src/isolation/spawn_error.hpp"
#include "vey-transport/src/noise/send_cipher.hpp"

namespace vey_transport::client {

using Endpoint = asio::ip::udp::endpoint;

// Address and port joined by a colon: 127.0.0.1:4000.
[[nodiscard]] inline std::string address_text(const Endpoint& endpoint) {
  return fmt::format("{}:{}", endpoint.address().to_string(), endpoint.port());
}

namespace join_error {
struct Silent {
  Endpoint spoke;
  std::chrono::steady_clock::duration waited;
};
struct Unreachable {
  Endpoint spoke;
  vey_common::error::IoFailure io;
};
struct BuildMismatch {
  vey_protocol::BuildId client;
  std::string server;  // as the server's answer named it
};
struct Goodbye {
  vey_protocol::session::GoodbyeReason reason;
};
struct Socket {
  vey_common::error::IoFailure io;
};
struct Random {
  std::optional<std::int32_t> os_code;
};
struct Noise {
  std::string error;
};
struct Sealing {
  noise::SealError error;
};
struct Poisoned {
  vey_common::isolation::Poisoned poisoned;
};
// The joiner's opening record can never fit in a datagram.
struct OpeningTooLarge {
  std::uint64_t length;
};

inline auto describe(const Silent& e) {
  using namespace vey_common::error::describing;
  return variant("Silent", field("spoke", shown(address_text(e.spoke))), field("waited", e.waited));
}
inline auto describe(const Unreachable& e) {
  using namespace vey_common::error::describing;
  return variant("Unreachable", field("spoke", shown(address_text(e.spoke))), field("io", e.io));
}
inline auto describe(const BuildMismatch& e) {
  using namespace vey_common::error::describing;
  return variant("BuildMismatch", field("client", e.client), field("server", e.server));
}
inline auto describe(const Goodbye& e) { return vey_common::error::describing::newtype_variant("Goodbye", e.reason); }
inline auto describe(const Socket& e) {
  using namespace vey_common::error::describing;
  return variant("Socket", field("io", e.io));
}
inline auto describe(const Random& e) {
  using namespace vey_common::error::describing;
  return variant("Random", field("os_code", e.os_code));
}
inline auto describe(const Noise& e) {
  using namespace vey_common::error::describing;
  return variant("Noise", field("error", e.error));
}
inline auto describe(const Sealing& e) { return vey_common::error::describing::newtype_variant("Sealing", e.error); }
inline auto describe(const Poisoned& e) {
  return vey_common::error::describing::newtype_variant("Poisoned", e.poisoned);
}
inline auto describe(const OpeningTooLarge& e) {
  using namespace vey_common::error::describing;
  return variant("OpeningTooLarge", field("length", e.length));
}
}  // namespace join_error
using JoinError = std::variant<join_error::Silent, join_error::Unreachable, join_error::BuildMismatch,
                               join_error::Goodbye, join_error::Socket, join_error::Random, join_error::Noise,
                               join_error::Sealing, join_error::Poisoned, join_error::OpeningTooLarge>;

namespace bind_error {
struct Socket {
  Endpoint address;
  vey_common::error::IoFailure io;
};
struct Spawn {
  vey_common::isolation::SpawnError error;
};
inline auto describe(const Socket& e) {
  using namespace vey_common::error::describing;
  return variant("Socket", field("address", shown(address_text(e.address))), field("io", e.io));
}
inline auto describe(const Spawn& e) { return vey_common::error::describing::newtype_variant("Spawn", e.error); }
}  // namespace bind_error
using ClientBindError = std::variant<bind_error::Socket, bind_error::Spawn>;

namespace bind_error {
// A bind that fails ends the client's start as an error exit carrying it.
constexpr std::string_view escalated_type_name(std::type_identity<ClientBindError>) {
  return "vey_transport::client::ClientBindError";
}
}  // namespace bind_error

}  // namespace vey_transport::client
