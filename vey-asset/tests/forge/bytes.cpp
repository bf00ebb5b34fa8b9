/*
 * Parses hexadecimal text into bytes, throwing std::invalid_argument on a foreign character or an
 * unpaired digit.
 */
#include "vey-asset/tests/forge/bytes.hpp"

#include <stdexcept>

namespace vey_asset::forge {

Bytes hex(std::string_view digits) {
  Bytes out;
  // -1 means no digit is waiting; spaces leave it alone, so "8 0" gives 0x80 just as "80" does.
  int high = -1;
  for (const char c : digits) {
    if (c == ' ') continue;
    int v = 0;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else throw std::invalid_argument("not a hex digit");
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd count of hex digits");
  return out;
}

}  // namespace vey_asset::forge
