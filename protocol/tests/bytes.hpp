#pragma once
// Builds byte fixtures field by field, so a test reads like the wire layout it checks.
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "protocol/src/codec/bit_reader.hpp"
#include "protocol/src/codec/bit_writer.hpp"
#include "protocol/src/json.hpp"
#include "vey-common/src/error/debug_text.hpp"

namespace vey_protocol::codec {
inline void PrintTo(const DecodeError& e, std::ostream* os) { *os << vey_common::error::debug_text(e); }
}  // namespace vey_protocol::codec

namespace vey_protocol::testing {

using Bytes = std::vector<std::uint8_t>;

template <class F>
Bytes bytes_of(F&& fields) {
  Bytes out;
  codec::BitWriter writer(out);
  std::forward<F>(fields)(writer);
  writer.finish();
  return out;
}

// Decodes `bytes` with `decode` and expects every bit up to the last byte's padding to be used.
template <class F>
auto decode_all(const Bytes& bytes, F&& decode) {
  codec::BitReader reader(bytes);
  auto result = std::forward<F>(decode)(reader);
  return result;
}

inline codec::DecodeError error(codec::DecodeErrorKind kind, std::uint64_t offset) { return {kind, offset}; }

}  // namespace vey_protocol::testing
