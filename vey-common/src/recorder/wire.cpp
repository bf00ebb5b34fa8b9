#include "vey-common/src/recorder/wire.hpp"

#include <bit>
#include <cstring>

#include "vey-common/src/text.hpp"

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
  std::size_t n = 0;
  do {
    std::uint8_t b = length & 0x7F;
    length >>= 7;
    if (length != 0) b |= 0x80;
    varint[n++] = b;
  } while (length != 0);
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
  const std::size_t reserved = varint_size(room);
  if (start + 2 + reserved > limit) return false;
  buffer.push_back(index);
  buffer.push_back(static_cast<std::uint8_t>(tag));
  buffer.resize(buffer.size() + reserved);
  const std::size_t text_at = buffer.size();
  BoundedText sink(buffer, limit);
  const bool formatted = emit(sink);
  const std::size_t written = buffer.size() - text_at;
  if (sink.cut()) {
    if (written == 0) {
      buffer.resize(start);
      return false;
    }
    buffer[start + 1] = static_cast<std::uint8_t>(Tag::CutText);
  } else if (!formatted) {
    buffer.resize(start);
    return false;
  }
  settle_length(buffer, start + 2, reserved, written);
  return true;
}

}  // namespace

std::size_t varint_size(std::uint64_t value) noexcept {
  std::size_t n = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++n;
  }
  return n;
}

void put_varint(Bytes& buffer, std::uint64_t value) {
  while (value >= 0x80) {
    buffer.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  buffer.push_back(static_cast<std::uint8_t>(value));
}

void put_u64(Bytes& buffer, std::uint64_t value) { put_le(buffer, &value, 8); }

bool BoundedText::write(std::string_view piece) {
  if (cut_) return false;
  const std::size_t room = limit_ > buffer_.size() ? limit_ - buffer_.size() : 0;
  if (piece.size() <= room) {
    buffer_.insert(buffer_.end(), piece.begin(), piece.end());
    return true;
  }
  std::size_t keep = room;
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
    const std::size_t whole = 2 + varint_size(bytes.size()) + bytes.size();
    if (buffer.size() + whole <= limit) {
      buffer.push_back(index);
      buffer.push_back(static_cast<std::uint8_t>(Tag::Text));
      put_varint(buffer, bytes.size());
      buffer.insert(buffer.end(), bytes.begin(), bytes.end());
      return true;
    }
    return put_text(buffer, limit, index, Tag::Text, [bytes](BoundedText& sink) { return sink.write(bytes), true; });
  }
  if (const auto* cut = std::get_if<CutText>(&value)) {
    // An already cut text stays marked as cut, whether or not it is cut again.
    const std::size_t before = buffer.size();
    if (!put_field(buffer, limit, index, Text{cut->bytes})) return false;
    buffer[before + 1] = static_cast<std::uint8_t>(Tag::CutText);
    return true;
  }
  std::uint8_t encoded[2 + 16];
  std::size_t n = 0;
  encoded[n++] = index;
  const auto varint = [&](std::uint64_t v) {
    while (v >= 0x80) {
      encoded[n++] = static_cast<std::uint8_t>(v | 0x80);
      v >>= 7;
    }
    encoded[n++] = static_cast<std::uint8_t>(v);
  };
  const auto raw = [&](const void* p, std::size_t size) {
    std::memcpy(encoded + n, p, size);
    n += size;
  };
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::uint64_t>) {
          encoded[n++] = static_cast<std::uint8_t>(Tag::U64);
          varint(v);
        } else if constexpr (std::is_same_v<V, std::int64_t>) {
          encoded[n++] = static_cast<std::uint8_t>(Tag::I64);
          varint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
        } else if constexpr (std::is_same_v<V, u128>) {
          encoded[n++] = static_cast<std::uint8_t>(Tag::U128);
          raw(&v, 16);
        } else if constexpr (std::is_same_v<V, i128>) {
          encoded[n++] = static_cast<std::uint8_t>(Tag::I128);
          raw(&v, 16);
        } else if constexpr (std::is_same_v<V, double>) {
          encoded[n++] = static_cast<std::uint8_t>(Tag::F64);
          raw(&v, 8);
        } else if constexpr (std::is_same_v<V, bool>) {
          encoded[n++] = static_cast<std::uint8_t>(Tag::Bool);
          encoded[n++] = v ? 1 : 0;
        }
      },
      value);
  if (buffer.size() + n > limit) return false;
  buffer.insert(buffer.end(), encoded, encoded + n);
  return true;
}

std::size_t field_size_bound(const logging::Value& value) noexcept {
  using logging::ValueKind;
  switch (value.kind) {
    case ValueKind::U64:
    case ValueKind::I64: return 2 + 10;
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

std::uint8_t* write_varint(std::uint8_t* at, std::uint64_t value) noexcept {
  while (value >= 0x80) {
    *at++ = static_cast<std::uint8_t>(value | 0x80);
    value >>= 7;
  }
  *at++ = static_cast<std::uint8_t>(value);
  return at;
}

std::uint8_t* write_field(std::uint8_t* at, std::uint8_t index, const logging::Value& value) noexcept {
  using logging::ValueKind;
  const auto tagged = [&at, index](Tag tag) {
    at[0] = index;
    at[1] = static_cast<std::uint8_t>(tag);
    at += 2;
  };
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
      return write_varint(at, (static_cast<std::uint64_t>(value.i64) << 1) ^ static_cast<std::uint64_t>(value.i64 >> 63));
    case ValueKind::U128:
      tagged(Tag::U128);
      raw(&value.u128v, 16);
      return at;
    case ValueKind::I128:
      tagged(Tag::I128);
      raw(&value.i128v, 16);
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
      if (!value.text.empty()) raw(value.text.data(), value.text.size());
      return at;
    case ValueKind::Empty:
    case ValueKind::Debug: break;
  }
  return at;
}

bool put_formatted(Bytes& buffer, std::size_t limit, std::uint8_t index, Tag tag, const logging::DebugValue& value) {
  return put_text(buffer, limit, index, tag,
                  [&value](BoundedText& sink) { return value.format(value.object, sink) || sink.cut(); });
}

bool put_span(Bytes& buffer, std::size_t span_limit, std::uint64_t callsite_id, std::span<const std::uint8_t> fields) {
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
    value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) return value;
  }
  return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> Reader::take(std::uint64_t count) noexcept {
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
  if (!vey_common::text::valid_utf8(view)) return std::nullopt;
  return view;
}

std::optional<std::pair<std::uint8_t, FieldValue>> Reader::field() noexcept {
  if (remaining() < 2) return std::nullopt;
  const std::uint8_t index = bytes_[pos_];
  const std::uint8_t tag = bytes_[pos_ + 1];
  pos_ += 2;
  switch (static_cast<Tag>(tag)) {
    case Tag::U64: {
      const auto v = varint();
      if (!v) return std::nullopt;
      return std::pair{index, FieldValue{*v}};
    }
    case Tag::I64: {
      const auto v = varint();
      if (!v) return std::nullopt;
      const auto decoded = static_cast<std::int64_t>((*v >> 1) ^ (~(*v & 1) + 1));
      return std::pair{index, FieldValue{decoded}};
    }
    case Tag::U128:
    case Tag::I128: {
      const auto bytes = take(16);
      if (!bytes) return std::nullopt;
      u128 v = 0;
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
