/*
 * Lays out and paints the match's corner bar and runs the graphics popup and game menu that its
 * buttons open. Each frame `show` measures the bar with `place`, paints its buttons and flips the
 * open flags in `PaintState`, then runs `popup` and `menu` on the flags as they now stand, so a
 * click shows its result in the same frame. A chosen level and a confirmed leave or quit go out
 * through `acts`. The buttons have to come first, because the menu must know whether this frame's
 * input opened it.
 */
#include "vey-client/src/play/screens/corner.hpp"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "vey-client/src/play/screens/kit.hpp"
#include "vey-client/src/play/ui/columns.hpp"
#include "vey-client/src/play/ui/look.hpp"
#include "vey-client/src/play/ui/palette.hpp"

namespace vey_client::play::screens::corner {

namespace {

using namespace kit;

// The buttons start 6 below the bar's top, so 6 + 22 + 6 = 34 keeps them centred; change it
// together with `kButtonHeight` and the offsets in `place`.
constexpr float kBarHeight = 34;
// A floor for the measured rate text, so the bar keeps its width while the digits change, as long
// as the text is no wider than this.
constexpr float kLeastRateWidth = 58;
constexpr float kButtonHeight = 22;
// Fits four rows: the last starts at 8 + 26 · 3 = 86 and ends at 108. The width is 8 + 144 + 8.
constexpr Vec2 kPopupSize{160, 120};
// Fits five rows: the last starts at 40 + 44 · 4 = 216, ends at 252 and leaves 16 below. Another
// row needs 44 more height.
constexpr Vec2 kMenuSize{320, 268};
constexpr std::string_view kMenuHint = "F10";
constexpr std::string_view kResumeHint = "ESC";

// `pattern` filled into `room`, cut to its size; no heap.
template <class... Args>
std::string_view format_into(std::span<char> room, fmt::format_string<Args...> pattern, Args&&... args) {
  // `format_to_n` reports the length the whole text would have had, not what it wrote, so the
  // view's length is capped at the room.
  const auto out = fmt::format_to_n(room.data(), room.size(), pattern, std::forward<Args>(args)...);
  return {room.data(), std::min(out.size, room.size())};
}

std::string_view graphics_label(graphics::Graphics level, std::array<char, 32>& room) {
  return format_into(room, "graphics {}", graphics::name(level));
}

Rect sized(Vec2 at, Vec2 size) { return Rect{at, {at.x + size.x, at.y + size.y}}; }

// A choice of the game menu that needs a second click: its label, its armed label and its act.
struct Guarded {
  // Also the source of the button's widget id, which therefore stays the same while `again` is
  // shown.
  std::string_view label;
  std::string_view again;
  std::uint8_t choice;
};
constexpr Guarded kLeaveChoice{"leave match", "click again to leave", kLeave};
constexpr Guarded kQuitChoice{"quit game", "click again to quit", kQuit};

}  // namespace

// The text is rounded but `rate_colour` compares the raw value, so 29.7 reads "30 FPS" and is
// still amber.
std::string_view rate_text(std::optional<float> fps, std::array<char, 32>& room) {
  if (!fps) return "-- FPS";
  return format_into(room, "{:.0f} FPS", *fps);
}

ui::pass::Premul rate_colour(std::optional<float> fps) { return fps && *fps < 30.0f ? palette::kAmber : palette::kMuted; }

Placed place(UiContext& ui, const view::CornerView& view, graphics::Graphics level) {
  std::array<char, 32> rate_room{};
  std::array<char, 32> label_room{};
  const TextRun rate{rate_text(view.fps, rate_room), TextStyle{Family::PlexMono400, 12, palette::kMuted, 0}};
  Placed p;
  p.rate_width = std::max(ui.lay_out({&rate, 1}, std::nullopt).size.x, kLeastRateWidth);
  // The 20 is 10 points of padding on each side of the centred text.
  const float graphics_width = button_width(ui, std::nullopt, graphics_label(level, label_room), 11) + 20;
  const float menu_width = button_width(ui, kMenuHint, "menu", 11) + 20;
  // Left pad, rate, gap, graphics, gap, menu, right pad: with widths 58, 100 and 80 that is 12 +
  // 58 + 10 + 100 + 8 + 80 + 12 = 280. The offsets of `p.graphics` and `p.menu` below repeat these
  // gaps and must change with them.
  const float width = 12 + p.rate_width + 10 + graphics_width + 8 + menu_width + 12;

  const Rect screen = content(ui);
  Vec2 at{(screen.min.x + screen.max.x) / 2 + 260, screen.min.y + 10};
  if (view.top) {
    // The right column lies beside the top strip only while the columns do not start under it.
    const float margin = ui::columns::columns_under(screen, *view.top) ? 10 : kRightMargin;
    at = {view.top->max.x + 10, view.top->min.y};
    // With a 1920-wide screen and margin 324 the bar may reach 1596. Starting at 1310, a width of
    // 280 ends at 1590 and stays; 290 would end at 1600, so the bar moves left of the strip.
    if (at.x + width > screen.max.x - margin) at.x = view.top->min.x - 10 - width;
  }
  p.bar = sized(at, {width, kBarHeight});
  p.graphics = sized({at.x + 12 + p.rate_width + 10, at.y + 6}, {graphics_width, kButtonHeight});
  p.menu = sized({p.graphics.max.x + 8, at.y + 6}, {menu_width, kButtonHeight});
  return p;
}

std::optional<std::uint8_t> armed(const PaintState& paint) {
  if (!paint.armed) return std::nullopt;
  // An expired choice isn't erased here, only reported as none; the next click on a guarded row
  // overwrites it.
  if (paint.now - paint.armed->second >= kArmedFor) return std::nullopt;
  return paint.armed->first;
}

void show(UiContext& ui, PaintState& paint, const FrameContext& frame, const view::CornerView& view,
          bool interactable, ScreenActs& acts) {
  const Placed p = place(ui, view, frame.graphics);
  // `button` doesn't hold a key press back when `interactable` is false, so the key has to be
  // gated here.
  const bool f10 = interactable && !frame.typing && frame.keys.f10;

  ui.begin_area("screens corner", p.bar);
  ui::look::paint_panel_on(ui, kCornerLayer, p.bar, palette::kPanelFill);
  std::array<char, 32> rate_room{};
  Pen::on_screen(ui, kCornerLayer).say(Anchor::kLeft, rate_text(view.fps, rate_room), {Family::PlexMono400, 12}, rate_colour(view.fps), {p.bar.min.x + 12, (p.bar.min.y + p.bar.max.y) / 2});

  std::array<char, 32> label_room{};
  const ButtonSpec picker{widget_id("screens graphics picker"), graphics_label(frame.graphics, label_room), p.graphics,
                          std::nullopt, 11, paint.graphics_popup ? ButtonStyle::Bright : ButtonStyle::Plain};
  // Clicking the button while the popup is open closes it, and `popup` isn't run this frame
  // because the flag is read further down.
  if (button(paint, ui, kCornerLayer, picker, std::nullopt, false, interactable)) {
    paint.graphics_popup = !paint.graphics_popup;
  }
  const ButtonSpec menu_button{widget_id("screens game menu button"), "menu", p.menu, kMenuHint, 11,
                               paint.game_menu ? ButtonStyle::Bright : ButtonStyle::Plain};
  bool toggled = false;
  if (button(paint, ui, kCornerLayer, menu_button, std::nullopt, f10, interactable)) {
    paint.game_menu = !paint.game_menu;
    paint.graphics_popup = false;
    // Closing the menu by Escape, "resume" or an outside click leaves `armed` set. Clearing it
    // here means a menu reopened within 3 s starts with nothing armed.
    paint.armed.reset();
    toggled = true;
  }
  ui.end_area();

  if (paint.graphics_popup) popup(ui, paint, frame, p.graphics, interactable, acts);
  // The click that opened the menu lies outside it and must not close it again.
  if (paint.game_menu) menu(ui, paint, frame, interactable && !toggled, acts);
}

void popup(UiContext& ui, PaintState& paint, const FrameContext& frame, Rect picker, bool interactable,
           ScreenActs& acts) {
  const Rect rect = sized({picker.min.x, picker.max.y + 8}, kPopupSize);
  ui.begin_area("screens graphics popup", rect);
  ui::look::paint_panel_on(ui, kPopupLayer, rect, palette::kBlack);
  // The index doubles as the enum's value, so `kGraphicsNames` must list the names in the order of
  // `graphics::Graphics`.
  for (std::size_t i = 0; i < graphics::kGraphicsNames.size(); ++i) {
    const auto level = static_cast<graphics::Graphics>(i);
    const std::string_view label = graphics::kGraphicsNames[i];
    const ButtonSpec spec{widget_id("screens graphics", label),
                          label,
                          sized({rect.min.x + 8, rect.min.y + 8 + 26 * static_cast<float>(i)}, {144, kButtonHeight}),
                          std::nullopt,
                          11,
                          level == frame.graphics ? ButtonStyle::Bright : ButtonStyle::Plain};
    // The level in force is sent too: the player asked for it.
    if (button(paint, ui, kPopupLayer, spec, std::nullopt, false, interactable)) {
      // The loop goes on after a choice, so the remaining rows are still painted in this frame and
      // the popup is gone in the next.
      acts.push_back(act::SetGraphics{level});
      paint.graphics_popup = false;
    }
  }
  ui.end_area();
  if (!interactable) return;
  if (frame.keys.escape) paint.graphics_popup = false;
  // A click on the graphics button is that button's.
  const std::optional<Vec2> pointer = ui.pointer();
  // Without the picker test, a click on the graphics button that had just opened the popup would
  // close it again at once.
  if (ui.clicked(ui::pass::Button::Primary) && pointer && !rect.contains(*pointer) && !picker.contains(*pointer)) {
    paint.graphics_popup = false;
  }
}

void menu(UiContext& ui, PaintState& paint, const FrameContext& frame, bool interactable, ScreenActs& acts) {
  // Leaves before anything is painted, so the menu is already gone in the frame of the key press.
  if (interactable && frame.keys.escape) {
    paint.game_menu = false;
    return;
  }
  // Read once before the rows run: a click that arms a choice changes `paint.armed` but not this
  // value, so one click can't both arm and confirm.
  const std::optional<std::uint8_t> armed_now = armed(paint);
  const Rect screen = content(ui);
  const Rect rect = sized({(screen.min.x + screen.max.x - kMenuSize.x) / 2, (screen.min.y + screen.max.y - kMenuSize.y) / 2},
                          kMenuSize);
  ui.begin_area("screens game menu", screen);
  // Only while nothing lies over the match: a click that closes an overlay leaves the menu open.
  if (interactable && ground_clicked(ui, screen, rect)) {
    paint.game_menu = false;
    // This early exit has to close the area opened above, just as the normal end does.
    ui.end_area();
    return;
  }
  // The menu lies over the match's panels: what it covers is dimmed.
  ui.rect_fill(kMenuLayer, screen, 0, palette::kWipe);
  ui::look::paint_panel_on(ui, kMenuLayer, rect, palette::kBlack);
  Pen::on_screen(ui, kMenuLayer).heading("menu", palette::kMuted, {rect.min.x + 16, rect.min.y + 16});

  // `label` is what the row shows and `id_label` what identifies it; they differ only for an armed
  // choice, whose text changes while its id must not.
  const auto row = [&](std::size_t i, std::string_view label, std::string_view id_label, std::optional<std::string_view> hint,
                       ButtonStyle style) {
    const ButtonSpec spec{widget_id("screens game menu", id_label), label,
                          sized({rect.min.x + 16, rect.min.y + 40 + 44 * static_cast<float>(i)}, {288, 36}), hint, 13,
                          style};
    return button(paint, ui, kMenuLayer, spec, std::nullopt, false, interactable);
  };
  if (row(0, "resume", "resume", kResumeHint, ButtonStyle::Plain)) paint.game_menu = false;
  // Without live settings to hand over, the click does nothing.
  if (row(1, "settings", "settings", std::nullopt, ButtonStyle::Plain) && frame.settings != nullptr) {
    paint.open(Overlay::Settings, *frame.settings);
  }
  if (row(2, "feedback", "feedback", std::nullopt, ButtonStyle::Plain)) paint.open(Overlay::Feedback, paint.settings);
  for (const Guarded& g : std::array{kLeaveChoice, kQuitChoice}) {
    const bool is_armed = armed_now == g.choice;
    const std::size_t i = g.choice == kLeave ? 3 : 4;
    if (!row(i, is_armed ? g.again : g.label, g.label, std::nullopt, is_armed ? ButtonStyle::Danger : ButtonStyle::Plain)) {
      continue;
    }
    // `paint.armed` holds one choice, so clicking "quit game" while "leave match" is armed moves
    // the arming to quit. A leave armed at 10.0 s is confirmed by a click at 12.9 s; at 13.0 s the
    // click only arms it again.
    if (!is_armed) {
      paint.armed = std::pair{g.choice, paint.now};
    } else if (g.choice == kLeave) {
      acts.push_back(act::Leave{});
    } else {
      acts.push_back(act::Quit{});
    }
  }
  ui.end_area();
}

}  // namespace vey_client::play::screens::corner
