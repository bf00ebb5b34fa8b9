#pragma once
// The plaintext of a server datagram: a head, then record groups to the end.
//
//   ack      presence bit, then NewestAck (counter varint, delay_us u32 varint)
//   flag     1 bit: the server asks for an immediate acknowledgement
//   padding  zero bits to the end of the byte
//   groups   each: tick (varint), length (varint), then `length` bytes of stream records
//
// Offsets of errors here count from the plaintext's first byte. A group's own records are read
// with a reader over the group's bytes whose base is the group's tick (offsets from the group).
//
//   auto split = groups(plaintext);
//   if (!split) drop(split.error());
//   auto& [head, rest] = *split;
//   while (auto group = rest.next()) { if (!*group) drop((*group).error()); else read((**group)); }
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "protocol/src/codec/forms.hpp"

namespace vey_protocol::session {

struct NewestAck {
  std::uint64_t counter;   // the newest client datagram counter the server received
  std::uint32_t delay_us;  // how long the server held it before sending this datagram

  [[nodiscard]] static codec::Decoded<NewestAck> decode(codec::BitReader& reader) noexcept;
  friend bool operator==(const NewestAck&, const NewestAck&) = default;
};

struct PayloadHead {
  std::optional<NewestAck> ack;
  bool flag;
  friend bool operator==(const PayloadHead&, const PayloadHead&) = default;
};

struct Group {
  Tick tick;
  std::span<const std::uint8_t> bytes;  // borrowed from the plaintext

  // A reader over the group's records.
  [[nodiscard]] codec::BitReader reader() const noexcept { return codec::BitReader(bytes, tick); }
};

// The record groups after a payload's head. Borrows the plaintext.
class Groups {
 public:
  Groups(std::span<const std::uint8_t> plaintext, std::size_t used) noexcept : plaintext_(plaintext), used_(used) {}

  // Empty when no bytes are left or after an error; otherwise the next group or the error that
  // ends the iteration (a truncated group is Truncated at the first byte after its head).
  [[nodiscard]] std::optional<codec::Decoded<Group>> next() noexcept;
  // Where the next group begins, in bytes from the plaintext's first: right after the head until
  // the first `next`. A reader that hands the plaintext on hands this on with it, so that the next
  // reader goes on from here (`Groups(plaintext, offset)`) rather than reading the head again.
  [[nodiscard]] std::size_t offset() const noexcept { return used_; }

 private:
  std::span<const std::uint8_t> plaintext_;
  std::size_t used_;
  bool failed_ = false;
};

// Reads the payload's head; an empty plaintext is Truncated at bit 0.
[[nodiscard]] codec::Decoded<std::pair<PayloadHead, Groups>> groups(std::span<const std::uint8_t> plaintext) noexcept;

}  // namespace vey_protocol::session
