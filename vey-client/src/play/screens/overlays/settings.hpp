#pragma once
// The settings overlay's body: graphics level, window mode, key preset, facing, the in-world
// toggles, locker lines and bearing labels, in a region that scrolls when they are taller than the
// panel. The level and the mode send their own acts and show the values in force; the rest edit the
// working copy in `paint.settings`, sent whole with at most one `act::PlayerSettings` a frame.
//
//   overlays::settings(ui, paint, frame, body, acts);
#include <array>
#include <optional>
#include <string_view>

#include "vey-client/src/play/screens/acts.hpp"
#include "vey-client/src/play/screens/frame_context.hpp"
#include "vey-client/src/play/screens/paint_state.hpp"

namespace vey_client::play::screens::overlays {

inline constexpr std::string_view kAppliesAndSaved = "Applies at once. Saved beside the game.";
inline constexpr std::string_view kAppliesOnly = "Applies at once.";
inline constexpr std::string_view kClickAKey = "Click a key below to change it";

// One in-world toggle: its label and the flag it shows.
struct Toggle {
  std::string_view label;
  bool ui::settings::PlayerSettings::* flag;
};
inline constexpr std::array<Toggle, 8> TOGGLES{{
    {"Holograms", &ui::settings::PlayerSettings::holograms},
    {"Class icons", &ui::settings::PlayerSettings::class_icons},
    {"Range rings", &ui::settings::PlayerSettings::range_rings},
    {"Drop lines", &ui::settings::PlayerSettings::drop_lines},
    {"Names", &ui::settings::PlayerSettings::names},
    {"Health on hover", &ui::settings::PlayerSettings::health_on_hover},
    {"Velocity leaders", &ui::settings::PlayerSettings::velocity_leaders},
    {"All paths", &ui::settings::PlayerSettings::all_paths},
}};

void settings(UiContext& ui, PaintState& paint, const FrameContext& frame, Rect body, ScreenActs& acts);

// Lays the rows from `rect`'s top-left corner over its width and gives the last row's bottom.
// Clicks count only with the pointer inside `view` when one is given (the scrolling region).
float settings_rows(UiContext& ui, PaintState& paint, const FrameContext& frame, Rect rect, ScreenActs& acts,
                    std::optional<Rect> view = std::nullopt);

}  // namespace vey_client::play::screens::overlays
