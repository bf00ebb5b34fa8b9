/*
 * Raises ASCII letters byte by byte, in place or into a buffer of its own.
 */
#include "vey-client/src/play/ui/casing.hpp"

#include <algorithm>

namespace vey_client::play::ui {

void upper_case(std::string& text) {
  std::ranges::transform(text, text.begin(), [](char c) { return upper_case(c); });
}

UpperCased::UpperCased(std::string_view text) {
  const auto raise = [](char c) { return upper_case(c); };
  if (text.size() <= kRoom) {
    std::ranges::transform(text, room_.begin(), raise);
    size_ = text.size();
  } else {
    // The text has at least 121 bytes here, so `spill_` is not empty, which is what `text` tests.
    spill_.resize(text.size());
    std::ranges::transform(text, spill_.begin(), raise);
  }
}

}  // namespace vey_client::play::ui
