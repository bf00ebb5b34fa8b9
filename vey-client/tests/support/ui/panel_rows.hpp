#pragma once
// The panel pass's rows and tips as owned values (they view into the pass's record), for tests
// that compare or keep them.
//
//   EXPECT_EQ(owned(out.rows[0].rows), (std::vector<std::pair<std::string, Rect>>{{"older", older}}));
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vey-client/src/play/ui/panels_out.hpp"

namespace vey_client::play::ui::panels::testing {

inline std::vector<std::pair<std::string, Rect>> owned(std::span<const PanelRow> rows) {
  std::vector<std::pair<std::string, Rect>> kept;
  for (const auto& [text, rect] : rows) kept.emplace_back(std::string(text), rect);
  return kept;
}

inline std::vector<std::pair<Rect, std::string>> owned(std::span<const std::pair<Rect, std::string_view>> tips) {
  std::vector<std::pair<Rect, std::string>> kept;
  for (const auto& [rect, text] : tips) kept.emplace_back(rect, std::string(text));
  return kept;
}

}  // namespace vey_client::play::ui::panels::testing
