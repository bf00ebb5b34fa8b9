#pragma once
// The bytes of the log recorder: field encodings, span references, framed records, the cutting of
// texts to a byte limit, and the ring file.
//
// All multi-byte integers are little-endian; a varint is unsigned LEB128 (1 to 10 bytes). A field is
// its index (one byte), a tag and the value:
//
//   tag 1 unsigned 64-bit   varint            tag 5 64-bit float   8 bytes, IEEE 754 bits
//   tag 2 signed 64-bit     varint of zigzag  tag 6 boolean        1 byte, 0 or 1
//   tag 3 unsigned 128-bit  16 bytes          tag 7 text           varint length, UTF-8 bytes
//   tag 4 signed 128-bit    16 bytes          tag 8 cut text       varint length, the prefix that fitted
//
// A span reference is the span's callsite id (8 bytes), a varint length M and M bytes of its
// fields. A framed record is a varint length L and an L-byte body: event callsite id (8 bytes),
// time in nanoseconds since the epoch (8 bytes), span count S (1 byte), S span references
// (innermost first), then the event's fields.
//
// Every `put_*` appends only when the buffer then stays within its limit, and reports whether it did.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vey-common/src/logging/value.hpp"

namespace vey_common::recorder::wire {

using Bytes = std::vector<std::uint8_t>;
using logging::i128;
using logging::u128;

enum class Tag : std::uint8_t { U64 = 1, I64 = 2, U128 = 3, I128 = 4, F64 = 5, Bool = 6, Text = 7, CutText = 8 };

struct Text {
  std::string_view bytes;
};
struct CutText {
  std::string_view bytes;
};
using FieldValue = std::variant<std::uint64_t, std::int64_t, u128, i128, double, bool, Text, CutText>;

namespace detail {
// The varint size of a value by its bit width: a load, where the division by 7 is a multiply.
inline constexpr auto kVarintSizes = [] {
  std::array<std::uint8_t, 65> sizes{};
  for (std::size_t bits = 0; bits <= 64; ++bits) sizes[bits] = static_cast<std::uint8_t>((std::max<std::size_t>(bits, 1) + 6) / 7);
  return sizes;
}();
}  // namespace detail

[[nodiscard]] constexpr std::size_t varint_size(std::uint64_t value) noexcept {
  return detail::kVarintSizes[static_cast<std::size_t>(std::bit_width(value))];
}
void put_varint(Bytes& buffer, std::uint64_t value);
void put_u64(Bytes& buffer, std::uint64_t value);

// Appends one field. A text that does not fit whole is cut at a character boundary and written
// with tag 8 when at least one byte of it fits; nothing is appended otherwise.
[[nodiscard]] bool put_field(Bytes& buffer, std::size_t limit, std::uint8_t index, const FieldValue& value);

// Appends a debug value's text formatted piece by piece, under `tag` (7), cut as `put_field` cuts.
[[nodiscard]] bool put_formatted(Bytes& buffer, std::size_t limit, std::uint8_t index, Tag tag,
                                 const logging::DebugValue& value);

// Field encodings written straight into memory the caller has sized, for a value that is neither
// empty nor a debug value (those go through `put_formatted`) and whose text is valid UTF-8:
// `field_size` bytes, the same bytes `put_field` appends. Each returns the end of what it wrote.
[[nodiscard]] inline std::uint8_t* write_varint(std::uint8_t* at, std::uint64_t value) noexcept {
  while (value >= 0x80) {
    *at++ = static_cast<std::uint8_t>(value | 0x80);
    value >>= 7;
  }
  *at++ = static_cast<std::uint8_t>(value);
  return at;
}

[[nodiscard]] constexpr std::uint64_t zigzag(std::int64_t value) noexcept {
  return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

[[nodiscard]] inline std::size_t field_size(const logging::Value& value) noexcept {
  using logging::ValueKind;
  switch (value.kind) {
    case ValueKind::U64: return 2 + varint_size(value.u64);
    case ValueKind::I64: return 2 + varint_size(zigzag(value.i64));
    case ValueKind::U128:
    case ValueKind::I128: return 2 + 16;
    case ValueKind::F64: return 2 + 8;
    case ValueKind::Bool: return 2 + 1;
    case ValueKind::Text: return 2 + varint_size(value.text.size()) + value.text.size();
    case ValueKind::Empty:
    case ValueKind::Debug: break;
  }
  return 0;
}

// Copies `size` bytes, between one and two words, by a word from each end (the two may overlap).
template <typename Word>
[[gnu::always_inline]] inline void copy_by_two_words(std::uint8_t* to, const char* from, std::size_t size) noexcept {
  Word head = 0;
  Word tail = 0;
  std::memcpy(&head, from, sizeof(Word));
  std::memcpy(&tail, from + size - sizeof(Word), sizeof(Word));
  std::memcpy(to, &head, sizeof(Word));
  std::memcpy(to + size - sizeof(Word), &tail, sizeof(Word));
}

// Copies `size` bytes; up to 16 by two loads that may overlap, without a call, as most field texts are.
[[gnu::always_inline]] inline void copy_short_or_long(std::uint8_t* to, const char* from, std::size_t size) noexcept {
  if (size >= 8 && size <= 16) {
    copy_by_two_words<std::uint64_t>(to, from, size);
  } else if (size >= 4 && size < 8) {
    copy_by_two_words<std::uint32_t>(to, from, size);
  } else if (size < 4) {
    // Zero to three bytes: the first, the middle and the last (some the same).
    if (size != 0) {
      const char first = from[0];
      const char middle = from[size / 2];
      const char last = from[size - 1];
      to[0] = static_cast<std::uint8_t>(first);
      to[size / 2] = static_cast<std::uint8_t>(middle);
      to[size - 1] = static_cast<std::uint8_t>(last);
    }
  } else {
    std::memcpy(to, from, size);
  }
}

// Always inlined: a call per field costs more than the field's bytes.
[[nodiscard]] [[gnu::always_inline]] inline std::uint8_t* write_field(std::uint8_t* at, std::uint8_t index,
                                                                      const logging::Value& value) noexcept {
  using logging::ValueKind;
  const auto tagged = [&at, index](Tag tag) {
    at[0] = index;
    at[1] = static_cast<std::uint8_t>(tag);
    at += 2;
  };
  // Little-endian as the machine holds them (wire.cpp asserts the machine is little-endian).
  const auto raw = [&at](const void* bytes, std::size_t size) {
    std::memcpy(at, bytes, size);
    at += size;
  };
  switch (value.kind) {
    case ValueKind::U64:
      tagged(Tag::U64);
      return write_varint(at, value.u64);
    case ValueKind::I64:
      tagged(Tag::I64);
      return write_varint(at, zigzag(value.i64));
    case ValueKind::U128:
    case ValueKind::I128:
      // Both are 16 bytes of two's complement at the same place in the value.
      tagged(value.kind == ValueKind::U128 ? Tag::U128 : Tag::I128);
      raw(&value.u128v, 16);
      return at;
    case ValueKind::F64:
      tagged(Tag::F64);
      raw(&value.f64, 8);
      return at;
    case ValueKind::Bool:
      tagged(Tag::Bool);
      *at++ = value.boolean ? 1 : 0;
      return at;
    case ValueKind::Text:
      tagged(Tag::Text);
      at = write_varint(at, value.text.size());
      copy_short_or_long(at, value.text.data(), value.text.size());
      return at + value.text.size();
    case ValueKind::Empty:
    case ValueKind::Debug: break;
  }
  return at;
}

// Appends a span reference when the buffer then stays within `span_limit`.
[[nodiscard]] bool put_span(Bytes& buffer, std::size_t span_limit, std::uint64_t callsite_id,
                            std::span<const std::uint8_t> fields);

// A text sink over `buffer` that keeps the buffer within `limit`: a piece that does not fit is cut
// at the last character boundary that fits, and every later piece is refused.
class BoundedText final : public logging::TextSink {
 public:
  BoundedText(Bytes& buffer, std::size_t limit) noexcept : buffer_(buffer), limit_(limit) {}
  bool write(std::string_view piece) override;
  [[nodiscard]] bool cut() const noexcept { return cut_; }

 private:
  Bytes& buffer_;
  std::size_t limit_;
  bool cut_ = false;
};

// Reads values from bytes of outside origin; every read checks its bounds. After a failed read the
// position is not meaningful.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

  [[nodiscard]] std::size_t position() const noexcept { return pos_; }
  [[nodiscard]] bool at_end() const noexcept { return pos_ >= bytes_.size(); }
  [[nodiscard]] std::size_t remaining() const noexcept { return bytes_.size() - pos_; }

  [[nodiscard]] std::optional<std::uint8_t> byte() noexcept;
  [[nodiscard]] std::optional<std::uint32_t> u32() noexcept;
  [[nodiscard]] std::optional<std::uint64_t> u64() noexcept;
  [[nodiscard]] std::optional<std::uint64_t> varint() noexcept;
  [[nodiscard]] std::optional<std::span<const std::uint8_t>> take(std::uint64_t count) noexcept;
  // A varint length and that many bytes of valid UTF-8.
  [[nodiscard]] std::optional<std::string_view> text() noexcept;
  // The next field encoding: its index and value, or none (too few bytes, an unknown tag, a bad
  // varint, a Boolean other than 0 or 1, text that is not UTF-8).
  [[nodiscard]] std::optional<std::pair<std::uint8_t, FieldValue>> field() noexcept;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace vey_common::recorder::wire
