/*
 * Maps each error kind to its log name.
 */
#include "protocol/src/codec/decode_error.hpp"

namespace vey_protocol::codec {

std::string_view name(DecodeErrorKind kind) {
  switch (kind) {
    case DecodeErrorKind::Truncated: return "Truncated";
    case DecodeErrorKind::UnknownTag: return "UnknownTag";
    case DecodeErrorKind::BadLength: return "BadLength";
    case DecodeErrorKind::NonFinite: return "NonFinite";
    case DecodeErrorKind::OutOfRange: return "OutOfRange";
  }
  // Reached only by a value outside the enumerators, which a cast can produce.
  return "OutOfRange";
}

}  // namespace vey_protocol::codec
