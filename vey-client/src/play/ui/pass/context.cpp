#include "vey-client/src/play/ui/pass/context.hpp"

#include <algorithm>

namespace vey_client::play::ui::pass {

std::uint32_t straight(Premul colour) {
  if (colour.a == 0) return 0;
  // Rounded to the nearest byte, and never above 255 for a colour that is not truly premultiplied.
  const auto undo = [&](std::uint8_t c) -> std::uint32_t {
    return std::min<std::uint32_t>(255, (std::uint32_t{c} * 255 + colour.a / 2) / colour.a);
  };
  return undo(colour.r) | undo(colour.g) << 8 | undo(colour.b) << 16 | std::uint32_t{colour.a} << 24;
}

}  // namespace vey_client::play::ui::pass
