#pragma once
// Why bytes from the server could not be decoded, and where.
//
// Every decoder of outside bytes returns `Decoded<T>`: the value, or the first `DecodeError`. The
// offset is a bit position within the reader that failed (a record group, or a payload's head),
// at which the innermost failing value began. After an error the reader is abandoned.
//
//   Decoded<std::uint64_t> id = reader.varint();
//   if (!id) log(id.error());   // {"kind":"OutOfRange","offset":17}
#include <cstdint>
#include <expected>
#include <string_view>

#include "vey-common/src/error/try.hpp"

namespace vey_protocol::codec {

// The numbers are part of the error's identity (they order the kinds); keep them.
enum class DecodeErrorKind : std::uint8_t {
  // The bytes end inside the value.
  Truncated = 0,
  // A variant tag names no variant (the tag's own bits were read fully).
  UnknownTag = 1,
  // A count or byte length is above the type's bound; nothing after the count was read.
  BadLength = 2,
  // A 32-bit float is an infinity or a NaN; checked before any range rule.
  NonFinite = 3,
  // A value breaks its type's range or rule, a varint is not in shortest form or exceeds 64 bits,
  // or padding holds a one bit.
  OutOfRange = 4,
};

struct DecodeError {
  DecodeErrorKind kind;
  std::uint64_t offset;

  friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

template <class T>
using Decoded = std::expected<T, DecodeError>;

// The kind's name as it appears in logs and reports ("Truncated", "UnknownTag", ...).
[[nodiscard]] std::string_view name(DecodeErrorKind kind);

// A failure of `kind` at bit `offset`, ready to return from a decoder.
[[nodiscard]] inline std::unexpected<DecodeError> fail(DecodeErrorKind kind, std::uint64_t offset) {
  return std::unexpected(DecodeError{kind, offset});
}

}  // namespace vey_protocol::codec
