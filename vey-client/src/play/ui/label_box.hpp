#pragma once
// One label painted over the picture: its text, its hover tip and its box. The label pass makes
// them each frame; the UI state keeps the last frame's until the next pass, for the hover tips.
#include <string>
#include <string_view>
#include <variant>

#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::ui {

// A label's hover tip: none, a fixed text, or a text built for this label.
using LabelTip = std::variant<std::monostate, std::string_view, std::string>;

struct LabelBox {
  std::string text;
  LabelTip tip;
  pass::Rect rect;
  friend bool operator==(const LabelBox&, const LabelBox&) = default;
};

}  // namespace vey_client::play::ui
