/*
 * Turns malformed UTF-8 into U+FFFD and moves offsets back to character starts. The conversion
 * measures one sequence at a time and copies the valid runs between faults whole.
 */
#include "vey-common/src/text/utf8.hpp"

namespace vey_common::text {
namespace {

// The length of the valid sequence at `bytes[i]`, or 0 with `*bad` = the length of its maximal
// invalid subpart (at least 1).
std::size_t sequence_at(std::string_view bytes, std::size_t i, std::size_t* bad) noexcept {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = at(i);
  if (lead < 0x80) return 1;
  std::size_t need = 0;
  // Bounds for the second byte only; some leads narrow them to exclude overlong forms, surrogates
  // and values past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    *bad = 1;
    return 0;
  }
  // Counts accepted bytes, lead included, so E2 82 41 stops at 2 and 41 is read afresh.
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= bytes.size()) break;
    const unsigned char c = at(i + k);
    const unsigned char lo = k == 1 ? low : 0x80;
    const unsigned char hi = k == 1 ? high : 0xBF;
    if (c < lo || c > hi) break;
  }
  if (k == need + 1) return need + 1;
  *bad = k;
  return 0;
}

}  // namespace

void append_lossy_utf8(std::string& out, std::string_view bytes) {
  std::size_t i = 0;
  std::size_t start = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t n = sequence_at(bytes, i, &bad);
    if (n != 0) {
      i += n;
      continue;
    }
    // Flushes the valid run before the fault, which is empty when two faults adjoin.
    out.append(bytes.substr(start, i - start));
    out.append("\xEF\xBF\xBD");
    i += bad;
    start = i;
  }
  out.append(bytes.substr(start));
}

std::size_t floor_char_boundary(std::string_view bytes, std::size_t at) noexcept {
  // Returning here keeps `bytes[at]` below in range; in E2 82 AC, offset 2 steps back to 0.
  if (at >= bytes.size()) return bytes.size();
  while (at > 0 && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace vey_common::text
