#pragma once
// What a loss caused by the client itself (a loss of ours) reports: logged as the error event "a
// bug of ours lost the session" every time, and filed as a survived failure report once per run
// and kind (the JSON variant name keys it).
//
//   json(LossReport{loss_report::Sealing{JoinOrLink::Join, error}})  → {"Sealing":{"at":"Join","error":…}}
//   json(LossReport{loss_report::LinkBacklog{}})                     → "LinkBacklog"
#include <string_view>
#include <type_traits>
#include <variant>

#include "protocol/src/codec/decode_error.hpp"
#include "protocol/src/json.hpp"
#include "protocol/src/admission.hpp"
#include "vey-client/src/play/session/lost.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-transport/src/noise/noise_error.hpp"
#include "vey-transport/src/noise/send_cipher.hpp"

namespace vey_client::play::rejoin {

// Where a client datagram failed to seal: while joining, or on the open link.
enum class JoinOrLink : std::uint8_t { Join, Link };
[[nodiscard]] inline auto describe(JoinOrLink at) {
  return vey_common::error::describing::unit_variant(at == JoinOrLink::Join ? "Join" : "Link");
}

namespace loss_report {
// A client datagram did not seal: the cipher or its nonces failed us, not the network.
struct Sealing {
  JoinOrLink at;
  vey_transport::noise::SealError error;
  friend bool operator==(const Sealing&, const Sealing&) = default;
};
// The handshake could not even start: the cipher library failed to write the first message.
struct Noise {
  vey_transport::noise::NoiseError error;
  friend bool operator==(const Noise&, const Noise&) = default;
};
// The transport's events waited past their backlog: the client fell behind its own link.
struct LinkBacklog {
  friend bool operator==(const LinkBacklog&, const LinkBacklog&) = default;
};
// The spoke said the client broke the protocol.
struct ProtocolViolation {
  friend bool operator==(const ProtocolViolation&, const ProtocolViolation&) = default;
};
// The spoke said a goodbye that only a client says (`Relaunch`, `Quit`): it thinks the client left.
struct SpokeSentClientGoodbye {
  vey_protocol::GoodbyeReason reason;
  friend bool operator==(const SpokeSentClientGoodbye&, const SpokeSentClientGoodbye&) = default;
};
// A datagram decrypted but did not decode: the client's decoder and the spoke disagree.
struct Undecodable {
  vey_protocol::codec::DecodeError error;
  session::Head head;
  friend bool operator==(const Undecodable&, const Undecodable&) = default;
};
// The join task ended without answering, which only a fault of ours makes it do.
struct JoinCancelled {
  friend bool operator==(const JoinCancelled&, const JoinCancelled&) = default;
};

[[nodiscard]] inline auto describe(const Sealing& r) {
  using namespace vey_common::error::describing;
  return variant("Sealing", field("at", r.at), field("error", r.error));
}
// The error stays text, as in the join's own error.
[[nodiscard]] inline auto describe(const Noise& r) {
  using namespace vey_common::error::describing;
  return variant("Noise", field("error", vey_transport::noise::text(r.error)));
}
[[nodiscard]] inline auto describe(const LinkBacklog&) {
  return vey_common::error::describing::unit_variant("LinkBacklog");
}
[[nodiscard]] inline auto describe(const ProtocolViolation&) {
  return vey_common::error::describing::unit_variant("ProtocolViolation");
}
[[nodiscard]] inline auto describe(const SpokeSentClientGoodbye& r) {
  return vey_common::error::describing::newtype_variant("SpokeSentClientGoodbye", r.reason);
}
[[nodiscard]] inline auto describe(const Undecodable& r) {
  using namespace vey_common::error::describing;
  return variant("Undecodable", field("error", r.error), field("head", r.head));
}
[[nodiscard]] inline auto describe(const JoinCancelled&) {
  return vey_common::error::describing::unit_variant("JoinCancelled");
}
}  // namespace loss_report

using LossReport = std::variant<loss_report::Sealing, loss_report::Noise, loss_report::LinkBacklog,
                                loss_report::ProtocolViolation, loss_report::SpokeSentClientGoodbye,
                                loss_report::Undecodable, loss_report::JoinCancelled>;

// The kind of the survived failure reports of losses of ours.
inline constexpr std::string_view kLossReportKind = "vey_client::play::rejoin::LossReport";

namespace loss_report {
[[nodiscard]] constexpr std::string_view survived_type_name(std::type_identity<LossReport>) { return kLossReportKind; }
}  // namespace loss_report

}  // namespace vey_client::play::rejoin
