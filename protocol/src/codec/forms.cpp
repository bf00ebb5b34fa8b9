/*
 * Builds the bounded integers, ticks, texts and padding of the wire format from the reader's
 * varints and bit fields. Decoders that apply a rule note the position before reading, so a
 * refusal points at the value's first bit rather than past it; failures of the reader itself pass
 * through unchanged.
 */
#include "protocol/src/codec/forms.hpp"

#include <limits>

#include "vey-common/src/text/text.hpp"

namespace vey_protocol::codec {

namespace {

template <class T>
Decoded<T> bounded(BitReader& reader) noexcept {
  const std::uint64_t start = reader.position();
  const std::uint64_t value = VEY_TRY(reader.varint());
  if (value > std::numeric_limits<T>::max()) return fail(DecodeErrorKind::OutOfRange, start);
  return static_cast<T>(value);
}

}  // namespace

Decoded<std::uint16_t> u16(BitReader& reader) noexcept { return bounded<std::uint16_t>(reader); }
Decoded<std::uint32_t> u32(BitReader& reader) noexcept { return bounded<std::uint32_t>(reader); }
Decoded<std::uint64_t> u64(BitReader& reader) noexcept { return reader.varint(); }

Decoded<std::int32_t> i32(BitReader& reader) noexcept {
  const std::uint64_t start = reader.position();
  const std::int64_t value = VEY_TRY(reader.signed_varint());
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return fail(DecodeErrorKind::OutOfRange, start);
  }
  return static_cast<std::int32_t>(value);
}

Decoded<Tick> tick(BitReader& reader) noexcept {
  const std::int64_t delta = VEY_TRY(reader.signed_varint());
  // Unsigned addition wraps, so a negative delta steps back: base 100 with delta -1 gives 99.
  return reader.base() + static_cast<std::uint64_t>(delta);
}

Decoded<std::string> bounded_text(BitReader& reader, std::size_t max_bytes) {
  const std::uint64_t start = reader.position();
  const std::uint64_t length = VEY_TRY(reader.varint());
  // Must precede the allocation below, or a received length could demand storage of any size.
  if (length > max_bytes) return fail(DecodeErrorKind::BadLength, start);
  std::string text(static_cast<std::size_t>(length), '\0');
  for (char& c : text) c = static_cast<char>(VEY_TRY(reader.bits(8)));
  if (!vey_common::text::valid_utf8(text)) return fail(DecodeErrorKind::OutOfRange, start);
  return text;
}

Decoded<void> padding(BitReader& reader) noexcept {
  // At bit 13 this is 3; at bit 16 the outer modulo turns 8 into 0, and reading 0 bits yields 0,
  // so aligned input passes.
  const unsigned count = static_cast<unsigned>((8 - reader.position() % 8) % 8);
  const std::uint64_t start = reader.position();
  if (VEY_TRY(reader.bits(count)) != 0) return fail(DecodeErrorKind::OutOfRange, start);
  return {};
}

}  // namespace vey_protocol::codec
