/*
 * Writes a `Json` tree as text, appending to one growing string. `compact` and `pretty` differ
 * only in the indent they hand to the recursive `write`, which sends floats to `append_float` and
 * both strings and object keys to `append_string`. Those two can also be called on their own and
 * append without clearing what the string already holds.
 */
#include "vey-common/src/error/json_text.hpp"

#include <array>
#include <cmath>
#include <charconv>
#include <cstdint>

#include <fmt/format.h>

#include "vey-common/src/error/lossless.hpp"
#include "vey-common/src/text/text.hpp"
#include "vey-common/src/text/utf8.hpp"

namespace vey_common::error {
namespace {

// `indent` 0 means no line breaks at all. `depth` is the level of the value itself: its members go
// on lines at `depth + 1` and its closing bracket at `depth`. With indent 2, the 1 in {"a":[1]} is
// at level 2 and gets four spaces.
void write(std::string& out, const Json& value, int indent, int depth) {
  const auto newline = [&](int level) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent * level), ' ');
  };
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      fmt::format_to(std::back_inserter(out), "{}", value.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      fmt::format_to(std::back_inserter(out), "{}", value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      append_float(out, value.get<double>());
      return;
    case Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::binary: {
      // Not produced by our writers; shown as the array of its bytes.
      out.push_back('[');
      bool first = true;
      for (std::uint8_t byte : value.get_binary()) {
        if (!first) out.push_back(',');
        first = false;
        fmt::format_to(std::back_inserter(out), "{}", byte);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::array: {
      // Returning early keeps an empty array on one line in the pretty form; the general path
      // would put a line break between the brackets.
      if (value.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const Json& element : value) {
        if (!first) out.push_back(',');
        first = false;
        if (indent > 0) newline(depth + 1);
        write(out, element, indent, depth + 1);
      }
      if (indent > 0) newline(depth);
      out.push_back(']');
      return;
    }
    case Json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [key, element] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        if (indent > 0) newline(depth + 1);
        append_string(out, key);
        out += indent > 0 ? ": " : ":";
        write(out, element, indent, depth + 1);
      }
      if (indent > 0) newline(depth);
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

void append_float(std::string& out, double value) {
  // `float64` returns a string for exactly the non-finite values, which is what lets the `get_ref`
  // below ask for one.
  if (!std::isfinite(value)) {
    // Only a value built by hand can hold one; the float rule keeps the text valid JSON.
    append_string(out, lossless::float64(value).get_ref<const std::string&>());
    return;
  }
  // The shortest digits come from the scientific form; the layout is then fixed-point for
  // exponents from -5 to 16 and scientific beyond, so the digits stay the shortest either way.
  std::array<char, 32> buffer{};
  // Without a precision, `to_chars` gives the shortest digits that read back as the same value.
  // That is at most 24 characters, as in -2.2250738585072014e-308, so the buffer cannot run out.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  // The sign is copied from the text, not found by comparing with zero, so -0.0 ends as "-0.0".
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  int exponent = 0;
  // `from_chars` accepts a minus sign but not a plus sign, so the plus is skipped.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  std::string digits;
  // Drops the point, leaving the bare digits: 1.2345e+02 gives "12345" with exponent 2.
  for (char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  const int count = static_cast<int>(digits.size());
  if (exponent < -5 || exponent > 16) {
    // A single digit gets no point: 1e-07 becomes "1e-7", and 1.5e+20 becomes "1.5e20".
    out.push_back(digits[0]);
    if (count > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    fmt::format_to(std::back_inserter(out), "e{}", exponent);
  } else if (exponent >= count - 1) {
    // The digits end at or before the units place, so zeros fill the gap: 1.5e+03 has digits "15"
    // and exponent 3, giving "15", two zeros and ".0", or 1500.0.
    out += digits;
    out.append(static_cast<std::size_t>(exponent - (count - 1)), '0');
    out += ".0";
  } else if (exponent >= 0) {
    // The first `exponent + 1` digits are the whole part: "12345" with exponent 2 gives 123.45. At
    // least one digit is left after the point, because the branch above took the other cases.
    out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(exponent + 1));
  } else {
    // 1.25e-03 gets two zeros after the point and becomes 0.00125.
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
}

void append_string(std::string& out, std::string_view text) {
  // The repaired copy goes through the same function once more, so replaced text is escaped like
  // any other.
  if (!vey_common::text::valid_utf8(text)) {
    append_string(out, vey_common::text::lossy_utf8(text));
    return;
  }
  out.push_back('"');
  for (const char c : text) {
    // Plain char may be signed, which would make bytes of multi-byte characters negative and send
    // them into the control-character branch below.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          fmt::format_to(std::back_inserter(out), "\\u{:04x}", u);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

std::string compact(const Json& value) {
  std::string out;
  write(out, value, 0, 0);
  return out;
}

std::string pretty(const Json& value) {
  std::string out;
  write(out, value, 2, 0);
  return out;
}

}  // namespace vey_common::error
