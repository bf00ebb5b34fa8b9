#include "vey-common/src/logging/json_text.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "vey-common/src/text/utf8.hpp"

namespace vey_common::logging {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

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

void append_escaped_valid(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(start, i - start));
    start = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', hex_digits[c >> 4], hex_digits[c & 15]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out.append(text.substr(start));
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  if (text::is_valid_utf8(text)) {
    append_escaped_valid(out, text);
  } else {
    append_escaped_valid(out, text::lossy_utf8(text));
  }
  out.push_back('"');
}

void append_json_float(std::string& out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  if ((bits & 0x7fff'ffff'ffff'ffffULL) < 0x7ff0'0000'0000'0000ULL) {
    fmt::format_to(std::back_inserter(out), "{}", value);
  } else if (std::isnan(value)) {
    fmt::format_to(std::back_inserter(out), "\"nan:{:016x}\"", bits);
  } else {
    out.append((bits >> 63) != 0 ? "\"-inf\"" : "\"inf\"");
  }
}

void append_decimal(std::string& out, u128 value) {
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
      StringSink sink(text);
      (void)value.debug.format(value.debug.object, sink);
      append_json_string(out, text);
      break;
    }
  }
}

}  // namespace vey_common::logging
