#pragma once
// The JSON and debug forms of the protocol's values, for logs and failure reports, through the
// team's describe mechanism:
//
//   compact(vey_common::error::json(decode_error))   → {"kind":"OutOfRange","offset":17}
//   vey_common::error::debug_text(decode_error)        → DecodeError { kind: OutOfRange, offset: 17 }
//
// Variants with a payload are an object with one key, the variant's name; variants without one are
// their name as a string; an absent option is null.
#include "protocol/src/codec/decode_error.hpp"
#include "vey-common/src/error/describe.hpp"

namespace vey_protocol::codec {

inline auto describe(DecodeErrorKind kind) { return vey_common::error::describing::unit_variant(name(kind)); }

inline auto describe(const DecodeError& error) {
  using namespace vey_common::error::describing;
  return record("DecodeError", field("kind", error.kind), field("offset", error.offset));
}

}  // namespace vey_protocol::codec
