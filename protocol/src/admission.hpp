#pragma once
// The server's answer to a join (the stream record of tag 23), the reason a link ends, and the
// link's bitrate record.
//
//   Admission: 1-bit kind; 0 Admitted (1-bit kind: 0 Joined, 1 MatchInProgress; then the player's
//              id), 1 Refusal (1 bit: 0 NameInUse, 1 Full)
//   GoodbyeReason: 4 bits, 0 to 10; 11 to 15 name no reason
//   Bitrate: a 32-bit varint, bits per second
#include <cstdint>
#include <string_view>
#include <variant>

#include "protocol/src/codec/forms.hpp"
#include "protocol/src/ids.hpp"

namespace vey_protocol {

namespace admitted {
struct Joined {
  PlayerId player;
  friend bool operator==(const Joined&, const Joined&) = default;
};
// Admitted while a match runs.
struct MatchInProgress {
  PlayerId player;
  friend bool operator==(const MatchInProgress&, const MatchInProgress&) = default;
};
}  // namespace admitted
using Admitted = std::variant<admitted::Joined, admitted::MatchInProgress>;

enum class Refusal : std::uint8_t { NameInUse = 0, Full = 1 };

using Admission = std::variant<Admitted, Refusal>;

[[nodiscard]] codec::Decoded<Admitted> decode_admitted(codec::BitReader& reader) noexcept;
[[nodiscard]] codec::Decoded<Admission> decode_admission(codec::BitReader& reader) noexcept;
[[nodiscard]] std::string_view name(Refusal refusal) noexcept;

enum class GoodbyeReason : std::uint8_t {
  TooSlow = 0,
  ProtocolViolation = 1,
  SessionPanicked = 2,
  ErrorExit = 3,
  Relaunch = 4,
  Quit = 5,
  OrderGap = 6,
  Kicked = 7,
  CoreLinkLost = 8,
  Shutdown = 9,
  Silent = 10,
};
inline constexpr unsigned kGoodbyeReasonBits = 4;

[[nodiscard]] std::string_view name(GoodbyeReason reason) noexcept;
// The 4-bit reason; UnknownTag at its first bit for 11 to 15. The caller checks the padding that
// follows it in a goodbye plaintext.
[[nodiscard]] codec::Decoded<GoodbyeReason> decode_goodbye_reason(codec::BitReader& reader) noexcept;
void encode(codec::BitWriter& writer, GoodbyeReason reason);
// The plaintext of a goodbye datagram: the reason followed by zero bits to the end of its byte.
[[nodiscard]] std::uint8_t goodbye_plaintext(GoodbyeReason reason) noexcept;

struct Bitrate {
  std::uint32_t bps;

  [[nodiscard]] static codec::Decoded<Bitrate> decode(codec::BitReader& reader) noexcept {
    return Bitrate{VEY_TRY(codec::u32(reader))};
  }
  friend bool operator==(const Bitrate&, const Bitrate&) = default;
};

}  // namespace vey_protocol
