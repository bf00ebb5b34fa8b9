#pragma once
// How a join attempt or a session was lost: the one value that the join task and the session thread
// hand to the play root, which the loss policy then logs and decides on.
//
//   join task:       Unresolved, JoinFailed, Refused
//   session thread:  LinkEnded, Undecodable
//   play root:       ChannelFull (the session's end was Backlogged), NoAnswer (the join task ended
//                    without answering), Panicked (either of them panicked)
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "protocol/src/codec/decode_error.hpp"
#include "protocol/src/json.hpp"
#include "protocol/src/admission.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/io_failure.hpp"
#include "vey-common/src/isolation/capture.hpp"
#include "vey-transport/src/client/errors.hpp"
#include "vey-transport/src/client/link.hpp"

namespace vey_client::play::session {

// The bytes of a datagram that an `Undecodable` loss keeps: its first ones, zero-filled behind a
// shorter datagram.
inline constexpr std::size_t kHeadBytes = 16;
using Head = std::array<std::uint8_t, kHeadBytes>;

namespace lost {
// The spoke's address text did not give an IPv4 address: the lookup failed, or it found only
// addresses of other families (then `source` is of kind NotFound).
struct Unresolved {
  std::string spoke;
  vey_common::error::IoFailure source;
};
// The transport's join failed before the spoke answered, including its own silence rule.
struct JoinFailed {
  vey_transport::client::JoinError error;
};
// The spoke answered the join and refused it.
struct Refused {
  vey_protocol::Refusal refusal;
};
// An admitted link ended, by the spoke's word or the transport's rules.
struct LinkEnded {
  vey_transport::client::LinkEnded ended;
};
// A datagram of the link decrypted but did not decode; unlike `LinkEnded`, the link itself was fine.
struct Undecodable {
  Head head;
  vey_protocol::codec::DecodeError error;
};
// The session thread's channel to the main thread filled (the main thread fell behind).
struct ChannelFull {};
// The join task ended, normally or aborted, without sending its answer.
struct NoAnswer {};
// The session thread or the join task panicked.
struct Panicked {
  vey_common::isolation::Panicked panicked;
};
// The JSON and debug forms: {"Unresolved":{"spoke":…,"source":…}}, "ChannelFull", ….
[[nodiscard]] inline auto describe(const Unresolved& l) {
  using namespace vey_common::error::describing;
  return variant("Unresolved", field("spoke", l.spoke), field("source", l.source));
}
[[nodiscard]] inline auto describe(const JoinFailed& l) {
  return vey_common::error::describing::newtype_variant("JoinFailed", l.error);
}
[[nodiscard]] inline auto describe(const Refused& l) {
  return vey_common::error::describing::newtype_variant("Refused", l.refusal);
}
[[nodiscard]] inline auto describe(const LinkEnded& l) {
  return vey_common::error::describing::newtype_variant("LinkEnded", l.ended);
}
[[nodiscard]] inline auto describe(const Undecodable& l) {
  using namespace vey_common::error::describing;
  return variant("Undecodable", field("head", l.head), field("error", l.error));
}
[[nodiscard]] inline auto describe(const ChannelFull&) {
  return vey_common::error::describing::unit_variant("ChannelFull");
}
[[nodiscard]] inline auto describe(const NoAnswer&) { return vey_common::error::describing::unit_variant("NoAnswer"); }
[[nodiscard]] inline auto describe(const Panicked& l) {
  return vey_common::error::describing::newtype_variant("Panicked", l.panicked);
}
}  // namespace lost

using Lost = std::variant<lost::Unresolved, lost::JoinFailed, lost::Refused, lost::LinkEnded, lost::Undecodable,
                          lost::ChannelFull, lost::NoAnswer, lost::Panicked>;

// The head of a datagram: its first `kHeadBytes` bytes, zero-filled behind a shorter one.
[[nodiscard]] Head head_of(std::span<const std::uint8_t> datagram) noexcept;

}  // namespace vey_client::play::session
