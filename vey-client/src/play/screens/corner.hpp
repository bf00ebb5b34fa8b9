#pragma once
// The in-match corner: a small bar beside the top bar with the frame rate, the graphics level (a
// popup of the four levels) and the "menu" button (F10) that opens the game menu: resume, settings,
// feedback, and leave or quit, each of the last two needing a second click within 3 s.
//
//   corner::show(ui, paint, frame, view, !paint.overlay, acts);   // while the match is shown
//
// The bar, the popup and the game menu paint on foreground layers first used after the in-match
// panels', so the game menu covers the controls sheet. Clicks change the game only through `acts`
// and the menus' flags in `paint`. Main thread only.
#include <array>
#include <chrono>
#include <optional>
#include <string_view>

#include "vey-client/src/play/screens/acts.hpp"
#include "vey-client/src/play/screens/frame_context.hpp"
#include "vey-client/src/play/screens/paint_state.hpp"
#include "vey-client/src/play/screens/view.hpp"

namespace vey_client::play::screens::corner {

inline constexpr ui::pass::Layer kCornerLayer{ui::pass::Order::Foreground, "screens corner"};
inline constexpr ui::pass::Layer kPopupLayer{ui::pass::Order::Foreground, "screens graphics popup"};
inline constexpr ui::pass::Layer kMenuLayer{ui::pass::Order::Foreground, "screens game menu"};

// A first click on "leave match" or "quit game" stays armed this long.
inline constexpr std::chrono::nanoseconds kArmedFor = std::chrono::seconds(3);
// The corner keeps this far from the content's right edge beside the top bar.
inline constexpr float kRightMargin = 324;
// What `PaintState::armed` holds for each choice.
inline constexpr std::uint8_t kLeave = 0;
inline constexpr std::uint8_t kQuit = 1;

// The rate text: "{:.0} FPS", or "-- FPS" without a rate; the text points into `room`.
[[nodiscard]] std::string_view rate_text(std::optional<float> fps, std::array<char, 32>& room);
// Amber below 30 frames a second, muted grey at and above and without a rate.
[[nodiscard]] ui::pass::Premul rate_colour(std::optional<float> fps);

// Where the corner's parts lie this frame.
struct Placed {
  Rect bar;
  Rect graphics;  // the graphics button
  Rect menu;      // the menu button
  float rate_width = 0;
};
// Beside the top bar: right of it, or left when that would come within 324 of the content's right
// edge while the side columns lie beside the top strip (within 10 while they start under it: the
// top bar then keeps room for the corner on its right); without one, right of the content's
// centre near its top.
[[nodiscard]] Placed place(UiContext& ui, const view::CornerView& view, graphics::Graphics level);

// The game menu's choice armed at `paint.now`: none when nothing is armed or it is 3 s old or more.
[[nodiscard]] std::optional<std::uint8_t> armed(const PaintState& paint);

// `interactable`: no overlay lies over the match. F10 counts only then and while no text field
// wants the keyboard; Escape only then.
void show(UiContext& ui, PaintState& paint, const FrameContext& frame, const view::CornerView& view,
          bool interactable, ScreenActs& acts);
// The graphics popup under the graphics button (`picker`), while `paint.graphics_popup` is set.
void popup(UiContext& ui, PaintState& paint, const FrameContext& frame, Rect picker, bool interactable,
           ScreenActs& acts);
// The game menu over the content, while `paint.game_menu` is set.
void menu(UiContext& ui, PaintState& paint, const FrameContext& frame, bool interactable, ScreenActs& acts);

}  // namespace vey_client::play::screens::corner
