#pragma once
// The match end screen: the result's title and reason, one score table per team (the viewer's
// side on the left), the countdown to the lobby and the leave button. Painted from the frame's
// `EndView`, inside the area "screens end" over a veil of alpha 204.
#include <cstdint>
#include <string>

#include "vey-client/src/play/screens/acts.hpp"
#include "vey-client/src/play/screens/paint_state.hpp"
#include "vey-client/src/play/screens/view.hpp"

namespace vey_client::play::screens::paint::end {

// 1234567 → "1,234,567".
[[nodiscard]] std::string grouped(std::uint64_t value);

void show(UiContext& ui, PaintState& paint, const view::EndView& view, bool interactable, ScreenActs& acts);
// One team's table with its top-left at `at`; gives its rectangle (24 × rows + 78 high).
Rect table(UiContext& ui, vey_protocol::Team team, const std::vector<view::ScoreRow>& rows, ui::pass::Vec2 at);

}  // namespace vey_client::play::screens::paint::end
