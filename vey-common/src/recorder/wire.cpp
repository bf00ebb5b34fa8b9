/*
 * Encodes and decodes the varints, fixed-width integers, texts and tagged fields that records and
 * ring files are built from. The put functions append to a byte buffer. Those with a limit treat
 * it as the size the whole buffer may reach, and when they return false the buffer is as long as
 * before. Text that is too long is cut through `BoundedText` and tagged as cut. `Reader` goes the
 * other way over bytes it does not own. It may already have moved when it returns no value, so
 * callers stop at the first failure.
 */
#include "vey-common/src/recorder/wire.hpp"

#include <bit>
#include <cstring>

#include "vey-common/src/text/text.hpp"

namespace vey_common::recorder::wire {
namespace {

void put_le(Bytes& buffer, const void* value, std::size_t size) {
  // The machine is little-endian (static_assert below), so the bytes go as they are.
  const auto* bytes = static_cast<const std::uint8_t*>(value);
  buffer.insert(buffer.end(), bytes, bytes + size);
}
static_assert(std::endian::native == std::endian::little);

// Writes `length` as a varint into the `reserved` bytes at `at`, closing the gap when it is shorter.
void settle_length(Bytes& buffer, std::size_t at, std::size_t reserved, std::uint64_t length) {
  std::uint8_t varint[10];
  // With two bytes reserved and a text of 5 bytes, the length takes one byte and the text moves
  // back by one. `length` must not need more than `reserved` bytes, or the text's start would be
  // overwritten.
  const auto n = static_cast<std::size_t>(write_varint(varint, length) - varint);
  std::memcpy(buffer.data() + at, varint, n);
  if (n < reserved) {
    buffer.erase(buffer.begin() + static_cast<std::ptrdiff_t>(at + n),
                 buffer.begin() + static_cast<std::ptrdiff_t>(at + reserved));
  }
}

// The text steps shared by `put_field` and `put_formatted`: `emit` writes the text through the
// sink and returns false when the formatting failed.
template <class Emit>
bool put_text(Bytes& buffer, std::size_t limit, std::uint8_t index, Tag tag, Emit&& emit) {
  const std::size_t start = buffer.size();
  const std::size_t room = limit > start + 2 ? limit - (start + 2) : 0;
  // The text's size is unknown until it is formatted, so room for the longest possible length is
  // set aside. With `limit` 300 and `start` 100, `room` is 198 and two bytes are reserved, which
  // leaves 196 for the text.
  const std::size_t reserved = varint_size(room);
  if (start + 2 + reserved > limit) return false;
  buffer.push_back(index);
  buffer.push_back(static_cast<std::uint8_t>(tag));
  buffer.resize(buffer.size() + reserved);
  const std::size_t text_at = buffer.size();
  BoundedText sink(buffer, limit);
  const bool formatted = emit(sink);
  const std::size_t written = buffer.size() - text_at;
  // A cut is checked before `formatted`, so a text that filled its room is kept even if the
  // formatter then reported failure. A cut that left no bytes drops the field.
  if (sink.cut()) {
    if (written == 0) {
      buffer.resize(start);
      return false;
    }
    // The tag sits right after the index byte, and is replaced now that the cut is known.
    buffer[start + 1] = static_cast<std::uint8_t>(Tag::CutText);
  } else if (!formatted) {
    buffer.resize(start);
    return false;
  }
  settle_length(buffer, start + 2, reserved, written);
  return true;
}

}  // namespace

void put_varint(Bytes& buffer, std::uint64_t value) {
  std::uint8_t varint[10];
  const auto n = static_cast<std::size_t>(write_varint(varint, value) - varint);
  buffer.insert(buffer.end(), varint, varint + n);
}

void put_u64(Bytes& buffer, std::uint64_t value) { put_le(buffer, &value, 8); }

bool BoundedText::write(std::string_view piece) {
  // Once a piece was cut, later ones are refused even if they would fit, so the result stays a
  // prefix of the full text.
  if (cut_) return false;
  const std::size_t room = limit_ > buffer_.size() ? limit_ - buffer_.size() : 0;
  if (piece.size() <= room) {
    buffer_.insert(buffer_.end(), piece.begin(), piece.end());
    return true;
  }
  std::size_t keep = room;
  // `piece` is longer than `room`, so `piece[keep]` exists. Stepping back over continuation bytes
  // finds the start of the split character, at most three steps away. With room 3 and two ASCII
  // letters before a three-byte character, `keep` goes from 3 to 2.
  for (int back = 0; back < 3 && keep > 0 && (static_cast<unsigned char>(piece[keep]) & 0xC0) == 0x80; ++back) {
    --keep;
  }
  if ((static_cast<unsigned char>(piece[keep]) & 0xC0) == 0x80) keep = 0;  // not UTF-8: keep nothing
  buffer_.insert(buffer_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(keep));
  cut_ = true;
  return false;
}

bool put_field(Bytes& buffer, std::size_t limit, std::uint8_t index, const FieldValue& value) {
  if (const auto* text = std::get_if<Text>(&value)) {
    const std::string_view bytes = text->bytes;
    // A text that fits whole must not go through `put_text`, whose reserved length can be a byte
    // too long. With 130 bytes left, a text of 127 needs exactly 2 + 1 + 127, but `put_text` would
    // reserve two length bytes and cut it to 126.
    const std::size_t whole = 2 + varint_size(bytes.size()) + bytes.size();
    if (buffer.size() + whole <= limit) {
      buffer.push_back(index);
      buffer.push_back(static_cast<std::uint8_t>(Tag::Text));
      put_varint(buffer, bytes.size());
      buffer.insert(buffer.end(), bytes.begin(), bytes.end());
      return true;
    }
    // The lambda returns true even when the write was cut, since `put_text` learns of the cut from
    // the sink.
    return put_text(buffer, limit, index, Tag::Text, [bytes](BoundedText& sink) { return sink.write(bytes), true; });
  }
  if (const auto* cut = std::get_if<CutText>(&value)) {
    // An already cut text stays marked as cut, whether or not it is cut again.
    const std::size_t before = buffer.size();
    if (!put_field(buffer, limit, index, Text{cut->bytes})) return false;
    buffer[before + 1] = static_cast<std::uint8_t>(Tag::CutText);
    return true;
  }
  logging::Value plain;
  std::visit(
      [&plain](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        // Both text kinds have returned above, so `plain` is set for whichever value gets here.
        if constexpr (!std::is_same_v<V, Text> && !std::is_same_v<V, CutText>) plain = logging::to_value(v);
      },
      value);
  // The exact size is known beforehand, so these values are written whole or not at all.
  const std::size_t n = field_size(plain);
  if (buffer.size() + n > limit) return false;
  const std::size_t at = buffer.size();
  buffer.resize(at + n);
  (void)write_field(buffer.data() + at, index, plain);
  return true;
}

bool put_formatted(Bytes& buffer, std::size_t limit, std::uint8_t index, Tag tag, const logging::DebugValue& value) {
  // `write` returns false on a cut and a formatter may pass that on, so a cut does not count as a
  // formatting failure.
  return put_text(buffer, limit, index, tag,
                  [&value](BoundedText& sink) { return value.format(value.object, sink) || sink.cut(); });
}

bool put_span(Bytes& buffer, std::size_t span_limit, std::uint64_t callsite_id, std::span<const std::uint8_t> fields) {
  // A span is its id, the byte length of its fields and the fields: 20 bytes of fields take 8 + 1
  // + 20 = 29. It is not shortened to fit.
  const std::size_t size = 8 + varint_size(fields.size()) + fields.size();
  if (buffer.size() + size > span_limit) return false;
  put_u64(buffer, callsite_id);
  put_varint(buffer, fields.size());
  buffer.insert(buffer.end(), fields.begin(), fields.end());
  return true;
}

std::optional<std::uint8_t> Reader::byte() noexcept {
  if (pos_ >= bytes_.size()) return std::nullopt;
  return bytes_[pos_++];
}

std::optional<std::uint32_t> Reader::u32() noexcept {
  if (remaining() < 4) return std::nullopt;
  std::uint32_t v = 0;
  std::memcpy(&v, bytes_.data() + pos_, 4);
  pos_ += 4;
  return v;
}

std::optional<std::uint64_t> Reader::u64() noexcept {
  if (remaining() < 8) return std::nullopt;
  std::uint64_t v = 0;
  std::memcpy(&v, bytes_.data() + pos_, 8);
  pos_ += 8;
  return v;
}

std::optional<std::uint64_t> Reader::varint() noexcept {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < 10; ++i) {
    if (pos_ >= bytes_.size()) return std::nullopt;
    const std::uint8_t b = bytes_[pos_++];
    // The tenth byte carries only the top bit of a 64-bit value.
    if (i == 9 && b > 1) return std::nullopt;
    // Seven bits per byte, lowest first: 0xAC 0x02 gives 44 + (2 << 7) = 300.
    value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) return value;
  }
  return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> Reader::take(std::uint64_t count) noexcept {
  // The count is compared in 64 bits before it is narrowed or added to the position, so a huge
  // length from the input cannot wrap around.
  if (count > remaining()) return std::nullopt;
  auto out = bytes_.subspan(pos_, static_cast<std::size_t>(count));
  pos_ += static_cast<std::size_t>(count);
  return out;
}

std::optional<std::string_view> Reader::text() noexcept {
  const auto length = varint();
  if (!length) return std::nullopt;
  const auto bytes = take(*length);
  if (!bytes) return std::nullopt;
  const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // The view points into the reader's bytes, and invalid UTF-8 fails here so that no caller
  // receives it.
  if (!vey_common::text::valid_utf8(view)) return std::nullopt;
  return view;
}

std::optional<std::pair<std::uint8_t, FieldValue>> Reader::field() noexcept {
  if (remaining() < 2) return std::nullopt;
  const std::uint8_t index = bytes_[pos_];
  const std::uint8_t tag = bytes_[pos_ + 1];
  pos_ += 2;
  // A tag that matches no case falls out of the switch and gives no value. Its size is unknown, so
  // the reader could not skip it.
  switch (static_cast<Tag>(tag)) {
    case Tag::U64: {
      const auto v = varint();
      if (!v) return std::nullopt;
      return std::pair{index, FieldValue{*v}};
    }
    case Tag::I64: {
      const auto v = varint();
      if (!v) return std::nullopt;
      // The lowest bit holds the sign: 4 decodes to 2, and 3 decodes to 1 with all bits flipped,
      // which is -2.
      const auto decoded = static_cast<std::int64_t>((*v >> 1) ^ (~(*v & 1) + 1));
      return std::pair{index, FieldValue{decoded}};
    }
    case Tag::U128:
    case Tag::I128: {
      const auto bytes = take(16);
      if (!bytes) return std::nullopt;
      u128 v = 0;
      // Copied rather than read through a pointer, because the bytes may start at any alignment.
      std::memcpy(&v, bytes->data(), 16);
      if (tag == static_cast<std::uint8_t>(Tag::U128)) return std::pair{index, FieldValue{v}};
      return std::pair{index, FieldValue{static_cast<i128>(v)}};
    }
    case Tag::F64: {
      const auto v = u64();
      if (!v) return std::nullopt;
      return std::pair{index, FieldValue{std::bit_cast<double>(*v)}};
    }
    case Tag::Bool: {
      const auto v = byte();
      // Only 0 and 1 are accepted, so another byte fails instead of reading as true.
      if (!v || *v > 1) return std::nullopt;
      return std::pair{index, FieldValue{*v == 1}};
    }
    case Tag::Text:
    case Tag::CutText: {
      const auto v = text();
      if (!v) return std::nullopt;
      if (tag == static_cast<std::uint8_t>(Tag::Text)) return std::pair{index, FieldValue{Text{*v}}};
      return std::pair{index, FieldValue{CutText{*v}}};
    }
  }
  return std::nullopt;
}

}  // namespace vey_common::recorder::wire
