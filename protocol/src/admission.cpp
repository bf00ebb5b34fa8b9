/*
 * Reads the server's answer to a join and the reason a link ends, and writes that reason back.
 * Each leading bit picks the next branch, and a failed read returns its error at once. The table
 * of names also sets the limit for decoding a reason, so its order and length must match the
 * enum's values.
 */
#include "protocol/src/admission.hpp"

#include <array>

namespace vey_protocol {

namespace {

constexpr std::array<std::string_view, 11> kGoodbyeNames = {
    "TooSlow", "ProtocolViolation", "SessionPanicked", "ErrorExit", "Relaunch", "Quit",
    "OrderGap", "Kicked", "CoreLinkLost", "Shutdown", "Silent"};

}  // namespace

codec::Decoded<Admitted> decode_admitted(codec::BitReader& reader) noexcept {
  if (VEY_TRY(reader.bits(1)) == 0) return admitted::Joined{VEY_TRY(PlayerId::decode(reader))};
  return admitted::MatchInProgress{VEY_TRY(PlayerId::decode(reader))};
}

// Bits 0, 1 and then an id give MatchInProgress; bits 1, 1 give Full.
codec::Decoded<Admission> decode_admission(codec::BitReader& reader) noexcept {
  if (VEY_TRY(reader.bits(1)) == 0) return VEY_TRY(decode_admitted(reader));
  return VEY_TRY(reader.bits(1)) == 0 ? Refusal::NameInUse : Refusal::Full;
}

std::string_view name(Refusal refusal) noexcept { return refusal == Refusal::NameInUse ? "NameInUse" : "Full"; }

// The index is unchecked, so the reason must be one of the enum's values, 0 to 10.
std::string_view name(GoodbyeReason reason) noexcept { return kGoodbyeNames[static_cast<std::size_t>(reason)]; }

codec::Decoded<GoodbyeReason> decode_goodbye_reason(codec::BitReader& reader) noexcept {
  const std::uint64_t start = reader.position();
  const std::uint64_t raw = VEY_TRY(reader.bits(kGoodbyeReasonBits));
  if (raw >= kGoodbyeNames.size()) return codec::fail(codec::DecodeErrorKind::UnknownTag, start);
  return static_cast<GoodbyeReason>(raw);
}

void encode(codec::BitWriter& writer, GoodbyeReason reason) {
  writer.bits(static_cast<std::uint64_t>(reason), kGoodbyeReasonBits);
}

// Values up to 10 leave the high four bits zero: Quit gives 0x05.
std::uint8_t goodbye_plaintext(GoodbyeReason reason) noexcept { return static_cast<std::uint8_t>(reason); }

}  // namespace vey_protocol
