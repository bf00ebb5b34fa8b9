/*
 * Paints the settings rows from top to bottom and reads their clicks in the same pass, so a row's
 * place and its effect sit together. `settings` opens the scrolling region and hands its body to
 * `settings_rows` as the view that limits clicks. There a running `top` carries the layout from
 * row to row, and `Rows` paints the headings, labels and segments. What is lit comes from a
 * `Shown` taken before the first edit, while clicks write to `paint.settings`. A shared `changed`
 * flag gathers the edits, the key section's included, and is read once after the last row.
 */
#include "vey-client/src/play/screens/overlays/settings.hpp"

#include <span>

#include "vey-client/src/play/screens/kit.hpp"
#include "vey-client/src/play/screens/overlays/keys.hpp"
#include "vey-client/src/play/screens/overlays/look.hpp"
#include "vey-client/src/play/ui/palette.hpp"

namespace vey_client::play::screens::overlays {

namespace {

using namespace kit;
using ui::settings::BearingLabels;
using ui::settings::FacingPicker;
using ui::settings::LockerLines;
using ui::keys::Preset;

// `label` centres its text at 13, half of this height, and the row steps of 34 and 42 below
// include it.
constexpr float kSegmentHeight = 26;
constexpr float kSegmentGap = 4;
constexpr float kLabelled = 150;  // where the segments of a labelled row start

struct Rows {
  UiContext& ui;
  PaintState& paint;
  bool live;  // the pointer may click here
  float x0;

  // Gives the heading's bottom edge, from which the caller places the first row.
  float heading_at(std::string_view text, float y) { return Pen::on_screen(ui, kLayer).heading(text, palette::kMuted, {x0, y}).max.y; }

  // One row of segments; gives the one clicked (a refused one is not).
  std::optional<std::size_t> segments(std::string_view row, std::span<const std::string_view> labels, float left,
                                      float top, float width, std::optional<std::size_t> lit,
                                      std::optional<std::size_t> refused = std::nullopt,
                                      std::optional<std::string_view> refusal = std::nullopt) {
    // Stays empty when nothing was clicked; otherwise the index into `labels`, which callers turn
    // into a value.
    std::optional<std::size_t> clicked;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const float x = left + static_cast<float>(i) * (width + kSegmentGap);
      // The id joins the row's name and the label, so labels must differ within a row. An empty
      // `lit` equals no index, which leaves the whole row plain.
      const ButtonSpec spec{widget_id("screens segment", row, labels[i]), labels[i],
                            Rect{{x, top}, {x + width, top + kSegmentHeight}}, std::nullopt, 12,
                            lit == i ? ButtonStyle::Bright : ButtonStyle::Plain};
      const std::optional<std::string_view> no = refused == i ? refusal : std::nullopt;
      if (button(paint, ui, kLayer, spec, no, false, live)) clicked = i;
    }
    return clicked;
  }

  void label(std::string_view text, float top) {
    // Named so that the text outlives the call that paints it.
    const std::string shown = capitalised(text);
    Pen::on_screen(ui, kLayer).say(Anchor::kLeft, shown, {Family::Rajdhani500, 14}, palette::kText, {x0, top + 13});
  }
};

// The working copy's values as the frame began, which the rows light: its rebinds are not copied,
// so that a frame takes no heap.
struct Shown {
  bool rebound = false;
  Preset preset{};
  FacingPicker facing_picker{};
  LockerLines locker_lines{};
  BearingLabels bearing_labels{};
  std::array<bool, TOGGLES.size()> toggles{};

  // Must be built before the first click is handled: taken later, it would light values already
  // edited in this frame.
  explicit Shown(const ui::settings::UiSettings& settings)
      : rebound(!settings.bindings.empty()),
        preset(settings.preset),
        facing_picker(settings.facing_picker),
        locker_lines(settings.locker_lines),
        bearing_labels(settings.bearing_labels) {
    for (std::size_t i = 0; i < TOGGLES.size(); ++i) toggles[i] = settings.*(TOGGLES[i].flag);
  }
};

// The index is cast to and from `graphics::Graphics`, so the order here has to follow that enum's
// values. The facings, locker lines and bearings below are cast the same way; modes and presets
// are mapped by hand.
constexpr std::array<std::string_view, 4> kLevels{"Low", "Medium", "High", "Ultra"};
constexpr std::array<std::string_view, 2> kModes{"Fullscreen", "Window"};
constexpr std::array<std::string_view, 3> kPresets{"WASD friendly", "Mnemonic", "Custom"};
constexpr std::array<std::string_view, 2> kFacings{"Like a move", "Sphere"};
constexpr std::array<std::string_view, 2> kLockerLines{"Always", "On hover"};
constexpr std::array<std::string_view, 6> kBearings{"Off", "90°", "45°", "30°", "15°", "10°"};

}  // namespace

float settings_rows(UiContext& ui, PaintState& paint, const FrameContext& frame, Rect rect, ScreenActs& acts,
                    std::optional<Rect> view) {
  const std::optional<Vec2> pointer = ui.pointer();
  // Without a view the rows take clicks anywhere. With one, a pointer that is absent or outside it
  // makes them dead, so a row scrolled out of the body can't be clicked through the clip.
  Rows r{ui, paint, !view || (pointer && view->contains(*pointer)), rect.min.x};
  const float x0 = rect.min.x;
  const float w = rect.max.x - rect.min.x;
  const float labelled = x0 + kLabelled;

  // Graphics level and window mode: the values in force, each click an act of its own.
  float top = r.heading_at("graphics", rect.min.y) + 6;
  // The 12 is the three gaps of 4 between four segments: at a width of 546 each segment is 133.5
  // wide.
  if (const auto i = r.segments("graphics", kLevels, x0, top, (w - 12) / 4, static_cast<std::size_t>(frame.graphics))) {
    acts.push_back(act::SetGraphics{static_cast<graphics::Graphics>(*i)});
  }
  // Only a change that reaches the disk is "saved beside the game".
  const std::string_view note = frame.saves_settings ? kAppliesAndSaved : kAppliesOnly;
  const Rect noted = Pen::on_screen(ui, kLayer).say(Anchor::kTopLeft, note, {Family::Rajdhani500, 13}, palette::kMuted, {x0, top + kSegmentHeight + 5});

  top = r.heading_at("display", noted.max.y + 16) + 6;
  // Whatever mode isn't `Fullscreen` lights "Window".
  const std::size_t mode = frame.window_mode == window_mode::WindowMode::Fullscreen ? 0 : 1;
  if (const auto i = r.segments("display", kModes, x0, top, (w - 4) / 2, mode)) {
    acts.push_back(act::SetWindowMode{*i == 0 ? window_mode::WindowMode::Fullscreen : window_mode::WindowMode::Windowed});
  }

  // From here the lit segments show the settings as the frame began; a click changes the working
  // copy at once and its segment lights on the next frame.
  top = r.heading_at("controls", top + kSegmentHeight + 16) + 6;
  const Shown shown(paint.settings);
  ui::settings::UiSettings& work = paint.settings;
  bool changed = false;

  const bool rebound = shown.rebound;
  std::optional<std::size_t> preset;
  // One rebind is enough to light "Custom", whichever preset lies under it.
  if (rebound) preset = 2;
  else preset = shown.preset == Preset::WasdFriendly ? 0 : 1;
  r.label("keys", top);
  // The 158 is the label's 150 and two gaps of 4. "Custom" is refused with a hint until a key is
  // rebound; after that a click on it can come back as 2, which the check below ignores.
  const auto keys = r.segments("keys", kPresets, labelled, top, (w - 158) / 3, preset, 2,
                               rebound ? std::nullopt : std::optional<std::string_view>(kClickAKey));
  if (keys && *keys < 2) {
    work.preset = *keys == 0 ? Preset::WasdFriendly : Preset::Mnemonic;
    // Choosing a preset drops the rebinds, also when it is the preset already underneath;
    // otherwise "Custom" would stay lit.
    work.bindings.clear();
    changed = true;
  }

  // A segment's height of 26 and 8 free below it.
  top += 34;
  r.label("facing", top);
  if (const auto i = r.segments("facing", kFacings, labelled, top, (w - 154) / 2,
                                static_cast<std::size_t>(shown.facing_picker))) {
    work.facing_picker = static_cast<FacingPicker>(*i);
    changed = true;
  }

  // `changed` goes in by reference and may be true already from the rows above, so the key section
  // may set it but must not clear it.
  const float keys_bottom = keys_section(ui, paint, frame, KeysPlace{x0, rect.max.x, top + 42, r.live}, changed);

  const float grid = r.heading_at("in the world", keys_bottom + 16) + 6;
  for (std::size_t i = 0; i < TOGGLES.size(); ++i) {
    // Two columns filled row by row: toggle 5 lands in the right column (5 % 2 = 1) of the third
    // row (5 / 2 = 2), 48 below the grid's top.
    const float cell_left = x0 + static_cast<float>(i % 2) * w / 2;
    const float cell_top = grid + static_cast<float>(i / 2) * 24;
    const Rect cell{{cell_left, cell_top}, {cell_left + w / 2 - 10, cell_top + 24}};
    const bool hovered = r.live && pointer && cell.contains(*pointer);
    if (hovered) {
      ui.hand_cursor();
      ui.rect_fill(kLayer, cell, 0, palette::kHover);
    }
    const float middle = cell_top + 12;
    const Rect box{{cell_left + 4, middle - 6}, {cell_left + 16, middle + 6}};
    const bool on = shown.toggles[i];
    if (on) ui.rect_fill(kLayer, box, 0, palette::kText);
    ui.rect_stroke(kLayer, box, 0, ui::pass::Stroke{1, on ? palette::kText : palette::kOutline});
    Pen::on_screen(ui, kLayer).say(Anchor::kLeft, TOGGLES[i].label, {Family::Rajdhani500, 14}, palette::kText, {box.max.x + 8, middle});
    // FIXME: the toggles take no keyboard focus; the facade has no focusable painted widget yet.
    if (hovered && ui.clicked(ui::pass::Button::Primary)) {
      // Negates the value shown when the frame began, through the same member pointer that `Shown`
      // read it by.
      work.*(TOGGLES[i].flag) = !shown.toggles[i];
      changed = true;
    }
  }

  // Eight toggles in two columns take four rows of 24, 96 in all, and 6 more are left free. This
  // number doesn't follow `TOGGLES`: a ninth entry would need a fifth row and a larger step.
  top = grid + 102;
  r.label("locker lines", top);
  if (const auto i = r.segments("locker lines", kLockerLines, labelled, top, (w - 154) / 2,
                                static_cast<std::size_t>(shown.locker_lines))) {
    work.locker_lines = static_cast<LockerLines>(*i);
    changed = true;
  }

  top += 34;
  r.label("bearing labels", top);
  // Six segments have five gaps: 150 + 5 × 4 = 170.
  const auto bearing = r.segments("bearing labels", kBearings, labelled, top, (w - 170) / 6,
                                  static_cast<std::size_t>(shown.bearing_labels));
  // Leaves `changed` alone, so the condition below has to test `bearing` as well.
  if (bearing) work.bearing_labels = static_cast<BearingLabels>(*bearing);

  // Comes after the last row so that the one act carries the edits of the whole pass.
  if (bearing || changed) acts.push_back(act::PlayerSettings{work});
  return top + kSegmentHeight;
}

void settings(UiContext& ui, PaintState& paint, const FrameContext& frame, Rect body, ScreenActs& acts) {
  const float scrolled = ui.begin_scroll("screens settings", body);
  ui.clip(kLayer, body);
  const float top = body.min.y - scrolled;
  // A body narrower than the scroll bar gives rows of zero width instead of a right edge left of
  // the left one. The height is zero too, since `settings_rows` reads just the top and the width.
  const Rect rows{{body.min.x, top}, {std::max(body.max.x - kScrollBar, body.min.x), top}};
  const float bottom = settings_rows(ui, paint, frame, rows, acts, body);
  // Widens the layer's clip again, so that later painting on it isn't cut to the body.
  ui.clip(kLayer, content(ui));
  // Both ends are shifted by the same scroll offset, so their difference is the content's full
  // height wherever it is scrolled to.
  ui.end_scroll(bottom - top);
}

}  // namespace vey_client::play::screens::overlays
