#pragma once
// The lobby screen: two team panels with their players and join buttons, the fleet panel with a
// tile per class and its − and + within the points budget, the ready button (or the start
// countdown), the "a match is on" band and the corner buttons. Painted from the frame's
// `LobbyView`; clicks become acts.
//
//   kit::veil(ui, palette::kLobbyVeil);
//   ui.begin_area("screens lobby", content);
//   lobby::show(ui, paint, view, frame, interactable, acts);
//   ui.end_area();
//
// The local fleet edit (`PaintState.fleet_edit`) wins over the server's picks for 1.5 s after each
// click, so rapid clicks build on each other before the server's echo. Main thread only.
#include "vey-client/src/play/screens/acts.hpp"
#include "vey-client/src/play/screens/frame_context.hpp"
#include "vey-client/src/play/screens/paint_state.hpp"
#include "vey-client/src/play/screens/view.hpp"

namespace vey_client::play::screens::paint::lobby {

inline constexpr std::chrono::nanoseconds kEditWins = std::chrono::milliseconds(1500);

// The picks in force at `now`: a local edit under 1.5 s old, else the server's.
[[nodiscard]] const FleetPicks& picks_in_force(const PaintState& paint, const view::LobbyView& view);

void show(UiContext& ui, PaintState& paint, const view::LobbyView& view, const FrameContext& frame, bool interactable,
          ScreenActs& acts);
// The fleet panel with its top-left at `at`; gives its rectangle.
Rect fleet_panel(UiContext& ui, PaintState& paint, const view::LobbyView& view, ui::pass::Vec2 at, bool interactable,
                 ScreenActs& acts);
// The "✕ leave" corner button at the rectangle's top-left; whether it was clicked.
[[nodiscard]] bool leave(UiContext& ui, PaintState& paint, Rect area, bool interactable);

}  // namespace vey_client::play::screens::paint::lobby
