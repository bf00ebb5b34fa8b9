#pragma once
// The main menu (a name and Play), the connecting screen that replaces it while the first join of
// a session is under way, and the reconnecting panel laid over a kept match. Both screens share one
// frame: the title, a panel around the body, the button row and the footer.
//
//   menu(ui, paint, frame, view, !overlay_open, acts);   // may push Play, OpenLink, Quit
//
// The painters keep nothing: the typed name lives in `PaintState.name`. Main thread only.
#include <optional>
#include <string_view>

#include "vey-client/src/play/screens/acts.hpp"
#include "vey-client/src/play/screens/frame_context.hpp"
#include "vey-client/src/play/screens/paint_state.hpp"
#include "vey-client/src/play/screens/view.hpp"

namespace vey_client::play::screens::paint {

inline constexpr std::string_view kTitle = "KORVANE";
inline constexpr std::string_view kRestarted = "The game restarted after a problem. A report of it goes to us.";
using screens::kLinkFailed;
inline constexpr std::string_view kSettingsProblem = "Your settings file couldn't be read, so the defaults are in force.";
inline constexpr std::string_view kFooter =
    "If the game fails it sends us a report. Reports and logs hold your player name and IP address, which we use "
    "only to fix the game.";
inline constexpr std::string_view kNameHint = "a name for this session";
inline constexpr std::string_view kReconnecting = "Connection lost. Reconnecting...";
inline constexpr std::string_view kOrdersKept = "Your ships keep their orders for 30 s.";

// Why the name cannot join, in the player's words; none for a name that can.
[[nodiscard]] std::optional<std::string_view> name_refusal_text(std::string_view name);

void menu(UiContext& ui, PaintState& paint, const FrameContext& frame, const view::MenuView& view, bool interactable,
          ScreenActs& acts);
void connecting(UiContext& ui, PaintState& paint, const FrameContext& frame, const view::ConnectingView& view,
                bool interactable, ScreenActs& acts);
// The panel over a kept match while a rejoin runs, with the connecting screen's cancel (a click
// only: the match under the panel still takes its keys, Escape among them).
void reconnecting(UiContext& ui, PaintState& paint, bool interactable, ScreenActs& acts);

}  // namespace vey_client::play::screens::paint
