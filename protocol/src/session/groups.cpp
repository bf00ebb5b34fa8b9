/*
 * Splits a server datagram's plaintext into its head and a lazy walk over the groups behind it.
 * `groups` reads the head and passes the byte position to Groups, whose `next` frames one group
 * per call and leaves its records unread. The spans borrow the plaintext, which must outlive them.
 */
#include "protocol/src/session/groups.hpp"

namespace vey_protocol::session {

codec::Decoded<NewestAck> NewestAck::decode(codec::BitReader& reader) noexcept {
  return NewestAck{VEY_TRY(reader.varint()), VEY_TRY(codec::u32(reader))};
}

codec::Decoded<std::pair<PayloadHead, Groups>> groups(std::span<const std::uint8_t> plaintext) noexcept {
  codec::BitReader reader(plaintext);
  const auto ack = VEY_TRY(codec::option(reader, &NewestAck::decode));
  const bool flag = VEY_TRY(codec::boolean(reader));
  VEY_TRY(codec::padding(reader));
  // Exact, since the padding completed the byte: an absent ack and the flag take two bits, six pad
  // them, and used is 1.
  const auto used = static_cast<std::size_t>(reader.position() / 8);
  return std::pair{PayloadHead{ack, flag}, Groups(plaintext, used)};
}

std::optional<codec::Decoded<Group>> Groups::next() noexcept {
  if (failed_ || used_ >= plaintext_.size()) return std::nullopt;
  const std::span<const std::uint8_t> rest = plaintext_.subspan(used_);
  codec::BitReader reader(rest);
  const auto fail_here = [&](codec::DecodeError e) {
    failed_ = true;
    // The reader counts from this group's start, so its bit 8 with used_ at 5 becomes bit 48.
    e.offset += static_cast<std::uint64_t>(used_) * 8;
    return std::optional<codec::Decoded<Group>>(std::unexpected(e));
  };
  const auto tick = reader.varint();
  if (!tick) return fail_here(tick.error());
  const auto length = reader.varint();
  if (!length) return fail_here(length.error());
  const std::size_t head = static_cast<std::size_t>(reader.position() / 8);
  // Subtracting avoids the overflow that head + *length could have; ten bytes left with a two-byte
  // head allow a length of 8.
  if (*length > rest.size() - head) {
    return fail_here(codec::DecodeError{codec::DecodeErrorKind::Truncated, reader.position()});
  }
  const std::span<const std::uint8_t> bytes = rest.subspan(head, static_cast<std::size_t>(*length));
  // Moves by at least the head, so an empty group cannot stall the loop; after an error used_
  // stays at the failed group.
  used_ += head + bytes.size();
  return codec::Decoded<Group>(Group{*tick, bytes});
}

}  // namespace vey_protocol::session
