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
#include "protocol/src/admission.hpp"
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

// Why a join failed. A join ends with one of these or with an answer (an admission or a refusal,
// which are not errors); every variant but `OpeningTooLarge` ends it after it began.
namespace join_error {
// The join limit passed (measured from the start of its current step) with no answer that moved
// it on, or the receive task is gone. Answers from another build make it `BuildMismatch` instead;
// a send the system refused makes it `Unreachable`.
struct Silent {
  Endpoint spoke;
  std::chrono::steady_clock::duration waited;
};
// A send to the spoke was refused by the system as unreachable (nothing listens on that port),
// rather than left unanswered (`Silent`) or failed for another reason (`Socket`).
struct Unreachable {
  Endpoint spoke;
  vey_common::error::IoFailure io;
};
// The join limit passed and the last answer came from another build than this one. Only answers
// of other builds ever came; with none at all the join is `Silent`.
struct BuildMismatch {
  vey_protocol::BuildId client;
  std::string server;  // as the server's answer named it
};
// The server said goodbye over the new link before it admitted the join. A refusal carried by the
// admission record is an answer, not this error.
struct Goodbye {
  vey_protocol::GoodbyeReason reason;
};
// A send of the join failed for any reason but unreachability (`Unreachable`) or a full buffer,
// which only delays the send.
struct Socket {
  vey_common::error::IoFailure io;
};
// The operating system's random source gave no session index; `os_code` is its error code, none
// when the failure carried no code.
struct Random {
  std::optional<std::int32_t> os_code;
};
// The handshake could not start: the cipher library failed to write the first message. A response
// that fails to authenticate does not end the join: it is counted and the join opens again.
struct Noise {
  noise::NoiseError error;
};
// The handshake went through but the joiner's opening record could not be sealed into its first
// datagram (its length fits, see `OpeningTooLarge`).
struct Sealing {
  noise::SealError error;
};
// The handshake went through but the link's shared state was found poisoned when the link was to
// be stored there, so no goodbye could ever be sealed for it.
struct Poisoned {
  vey_common::isolation::Poisoned poisoned;
};
// The joiner's opening record can never fit in a datagram: refused before anything is sent, unlike
// `Sealing`.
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
// The error stays text in both forms, as the reports that read it expect.
inline auto describe(const Noise& e) {
  using namespace vey_common::error::describing;
  return variant("Noise", field("error", noise::text(e.error)));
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

// Why `bind` failed; nothing is left running after either.
namespace bind_error {
// The UDP socket could not be opened or bound to `address` (any local address, a port of the
// system's choice).
struct Socket {
  Endpoint address;
  vey_common::error::IoFailure io;
};
// The socket was bound, but the receive task could not be started; the socket is closed again.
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
