#pragma once
// The credits overlay's body: the credited works (or why there are none), then the fonts and where
// the code's licences lie, in a region that scrolls when they are taller than the panel.
//
//   overlays::credits(ui, *frame.credits, body);
#include <string_view>

#include "vey-client/src/play/screens/store.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::screens::overlays {

inline constexpr std::string_view kFontsLine =
    "Rajdhani, IBM Plex Mono, Noto Sans Symbols 2 and Noto Sans Math, under the SIL Open Font License 1.1.";
inline constexpr std::string_view kCodeLine =
    "The licences of the code the game is built from are in NOTICES.txt beside the game.";

void credits(ui::pass::UiContext& ui, const store::Credits& credits, ui::pass::Rect body);

}  // namespace vey_client::play::screens::overlays
