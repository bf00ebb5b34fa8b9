/*
 * Appends the basic pieces of debug text (quoted strings, numbers, durations and JSON) to a string
 * the caller owns. Nothing here clears `out`, so nested values are built by successive calls on
 * the same string. Characters reuse the string escaper, and negative 128-bit integers reuse the
 * unsigned digit loop.
 */
#include "vey-common/src/error/debug_text.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "vey-common/src/error/json_text.hpp"
#include "vey-common/src/text/text.hpp"

namespace vey_common::error::debug_detail {

void text(std::string& out, std::string_view value) {
  out.push_back('"');
  for (std::size_t i = 0; i < value.size();) {
    const char c = value[i];
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      // A recognised multi-byte sequence is copied whole and stays readable. A length of 0 escapes
      // just this byte, so a stray 0xff becomes `\xff` and scanning resumes at the next byte.
      const std::size_t n = vey_common::text::utf8_sequence(value, i);
      if (n == 0) {
        fmt::format_to(std::back_inserter(out), "\\x{:02x}", u);
        ++i;
      } else {
        out.append(value.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", u);
        } else {
          out.push_back(c);
        }
    }
    ++i;
  }
  out.push_back('"');
}

void character(std::string& out, char value) {
  std::string quoted;
  text(quoted, std::string_view(&value, 1));
  out.push_back('\'');
  // Drops the double quotes that `text` put around the escaped character.
  out.append(quoted.substr(1, quoted.size() - 2));
  out.push_back('\'');
}

void float64(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
  } else {
    append_float(out, value);
  }
}

void integer(std::string& out, std::int64_t value) { fmt::format_to(std::back_inserter(out), "{}", value); }
void integer(std::string& out, std::uint64_t value) { fmt::format_to(std::back_inserter(out), "{}", value); }

void integer(std::string& out, unsigned __int128 value) {
  // The largest 128-bit value has 39 digits, so 40 places suffice. Digits come out lowest first
  // and are appended in reverse; the do-while makes zero yield one digit.
  std::array<char, 40> digits{};
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  while (n > 0) out.push_back(digits[--n]);
}

void integer(std::string& out, __int128 value) {
  if (value < 0) {
    out.push_back('-');
    // Negating in unsigned arithmetic also works for the lowest value, whose magnitude 2^127 does
    // not fit the signed type.
    integer(out, static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(value));
  } else {
    integer(out, static_cast<unsigned __int128>(value));
  }
}

void duration(std::string& out, std::uint64_t secs, std::uint32_t nanos, bool negative) {
  if (negative) out.push_back('-');
  // The largest unit that the duration reaches, with the rest as exact decimal places.
  std::uint64_t whole = 0;
  std::uint64_t fraction = 0;
  int places = 0;
  std::string_view unit;
  if (secs > 0) {
    whole = secs, fraction = nanos, places = 9, unit = "s";
  } else if (nanos >= 1'000'000) {
    whole = nanos / 1'000'000, fraction = nanos % 1'000'000, places = 6, unit = "ms";
  } else if (nanos >= 1'000) {
    whole = nanos / 1'000, fraction = nanos % 1'000, places = 3, unit = "µs";
  } else {
    whole = nanos, unit = "ns";
  }
  fmt::format_to(std::back_inserter(out), "{}", whole);
  if (fraction != 0) {
    // Zero padding keeps the fraction's place value: 1'050'000 ns gives whole 1 and fraction
    // 50'000, padded to "050000", trimmed to "05", hence `1.05ms`. The trimming loop stops because
    // a nonzero fraction has a nonzero digit.
    std::string digits = fmt::format("{:0{}}", fraction, places);
    while (digits.back() == '0') digits.pop_back();
    out.push_back('.');
    out += digits;
  }
  out += unit;
}

void json(std::string& out, const Json& value) { out += compact(value); }

}  // namespace vey_common::error::debug_detail
