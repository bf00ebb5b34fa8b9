#pragma once
// One label painted over the picture: its text, its hover tip and its box. The label pass makes
// them each frame; the UI state keeps the last frame's until the next pass, for the hover tips.
// The texts are views: literals, or texts the pass wrote into the kept text that its boxes travel
// with (`LabelsOut::text`, `LabelsAndMarks::texts`), valid until that pass's room is written again.
#include <string_view>
#include <variant>

#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::ui {

// A label's hover tip: none, or its text.
using LabelTip = std::variant<std::monostate, std::string_view>;

struct LabelBox {
  std::string_view text;
  LabelTip tip;
  pass::Rect rect;
  friend bool operator==(const LabelBox&, const LabelBox&) = default;
};

}  // namespace vey_client::play::ui
