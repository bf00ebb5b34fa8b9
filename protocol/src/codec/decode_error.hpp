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
#include <string>
#include <string_view>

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

// The debug form: the structure with its two fields, e.g. `DecodeError { kind: Truncated, offset: 8 }`.
[[nodiscard]] std::string debug(const DecodeError& error);

// A failure of `kind` at bit `offset`, ready to return from a decoder.
[[nodiscard]] inline std::unexpected<DecodeError> fail(DecodeErrorKind kind, std::uint64_t offset) {
  return std::unexpected(DecodeError{kind, offset});
}

}  // namespace vey_protocol::codec

// Unwraps a `Decoded` (or any std::expected with the same error type) or returns its error from
// the enclosing function. Keeps decoders a straight list of fields.
// FIXME: switch to vey_common's propagate helper once it lands on main.
#define PROTOCOL_TRY(...)                                          \
  ({                                                               \
    auto&& protocol_try_result_ = (__VA_ARGS__);                   \
    if (!protocol_try_result_) [[unlikely]]                        \
      return std::unexpected(protocol_try_result_.error());        \
    std::move(*protocol_try_result_);                              \
  })

// The same for a result without a value (`Decoded<void>`), as a statement.
#define PROTOCOL_TRY_VOID(...)                                     \
  do {                                                             \
    auto&& protocol_try_result_ = (__VA_ARGS__);                   \
    if (!protocol_try_result_) [[unlikely]]                        \
      return std::unexpected(protocol_try_result_.error());        \
  } while (false)
