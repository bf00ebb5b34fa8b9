/*
 * Writes field values as compact JSON onto the end of the caller's string. The value's kind picks
 * the writer: {fmt} for 64-bit integers, a digit loop for 128-bit ones, and the error library's
 * writers for strings and floats, so logs and errors share one set of escapes.
 */
#include "vey-common/src/logging/json_text.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "vey-common/src/error/json_text.hpp"
#include "vey-common/src/error/lossless.hpp"

namespace vey_common::logging {
namespace {

class StringSink final : public TextSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  bool write(std::string_view piece) override {
    out_.append(piece);
    return true;
  }

 private:
  std::string& out_;
};

}  // namespace

void append_json_string(std::string& out, std::string_view text) { error::append_string(out, text); }

void append_json_float(std::string& out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  // With the sign bit masked off, every finite value lies below the bits of infinity. Negative
  // infinity masks to 0x7ff0000000000000, fails the test and takes the string form, as does a NaN.
  if ((bits & 0x7fff'ffff'ffff'ffffULL) < 0x7ff0'0000'0000'0000ULL) {
    error::append_float(out, value);
  } else {
    out += error::compact(error::lossless::float64(value));
  }
}

void append_decimal(std::string& out, u128 value) {
  // The largest value has 39 digits. They are produced lowest first and written backwards; the do
  // loop makes zero give "0".
  char digits[40];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<unsigned>(value % 10));
    value /= 10;
  } while (value != 0);
  while (n > 0) out.push_back(digits[--n]);
}

void append_decimal(std::string& out, i128 value) {
  if (value < 0) {
    out.push_back('-');
    // Subtracting as unsigned wraps, so the minimum, -2^127, yields 2^127, which i128 cannot hold.
    append_decimal(out, static_cast<u128>(0) - static_cast<u128>(value));
  } else {
    append_decimal(out, static_cast<u128>(value));
  }
}

void append_json_value(std::string& out, const Value& value) {
  switch (value.kind) {
    case ValueKind::Empty: break;
    case ValueKind::U64: fmt::format_to(std::back_inserter(out), "{}", value.u64); break;
    case ValueKind::I64: fmt::format_to(std::back_inserter(out), "{}", value.i64); break;
    case ValueKind::U128: append_decimal(out, value.u128v); break;
    case ValueKind::I128: append_decimal(out, value.i128v); break;
    case ValueKind::F64: append_json_float(out, value.f64); break;
    case ValueKind::Bool: out.append(value.boolean ? "true" : "false"); break;
    case ValueKind::Text: append_json_string(out, value.text); break;
    case ValueKind::Debug: {
      std::string text;
      // Gathers the formatter's pieces so that they are quoted and escaped as one string.
      StringSink sink(text);
      (void)value.debug.format(value.debug.object, sink);
      append_json_string(out, text);
      break;
    }
  }
}

}  // namespace vey_common::logging
