#pragma once
// The tail rule applied to a whole file at once, as the reference that the chunked reader is held
// to by its tests and its fuzz target.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vey-common/src/runlog/tail.hpp"
#include "vey-common/src/text/utf8.hpp"

namespace vey_common::runlog::testing {

// Split at line feeds, drop empty pieces, the last piece is `last`, drop the first, keep the last n.
inline Tail whole_file_tail(std::string_view text, std::size_t n) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t feed = std::min(text.find('\n', at), text.size());
    if (feed > at) pieces.push_back(text::lossy_utf8(text.substr(at, feed - at)));
    at = feed + 1;
  }
  Tail tail;
  if (!pieces.empty()) tail.last = pieces.back();
  if (!pieces.empty()) pieces.erase(pieces.begin());
  const std::size_t keep = std::min(n, pieces.size());
  tail.lines.assign(pieces.end() - static_cast<std::ptrdiff_t>(keep), pieces.end());
  return tail;
}

}  // namespace vey_common::runlog::testing
