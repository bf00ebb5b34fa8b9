// Line and column of every offset of arbitrary bytes (a settings file may hold anything): counts
// only grow with the offset, and agree with a plain count on well-formed text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vey-common/src/text/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using vey_common::text::LineColumn;
  LineColumn previous{1, 1};
  for (std::size_t offset = 0; offset <= size + 1; ++offset) {
    const LineColumn at = vey_common::text::line_column(text, offset);
    if (at.line < previous.line || (at.line == previous.line && at.column < previous.column)) std::abort();
    previous = at;
  }
  std::uint32_t lines = 1;
  for (char c : text) lines += c == '\n';
  if (previous.line != lines) std::abort();
  if (vey_common::text::valid_utf8(text)) {
    LineColumn counted{1, 1};
    for (std::size_t i = 0; i < size; ++i) {
      if ((data[i] & 0xc0) == 0x80) continue;
      if (data[i] == '\n') {
        ++counted.line;
        counted.column = 1;
      } else {
        ++counted.column;
      }
    }
    if (!(counted == previous)) std::abort();
  }
  return 0;
}
