/*
 * Draws the list of key bindings and lets the player change them. `keys_section` puts the reset
 * button on top and then walks the commands group by group, with `key_row` drawing each one; a
 * click on a row's box starts a capture, and `take_key` turns a later press into a rebind. The
 * rows share `PaintState`: one capture at most, and the working rebinds. `changed` is set when
 * those rebinds are altered and is never cleared here, so the caller has to start it at false. A
 * capture holds the keyboard, so ending one also has to release it.
 */
#include "vey-client/src/play/screens/overlays/keys.hpp"

#include <algorithm>

#include "vey-client/src/play/screens/kit.hpp"
#include "vey-client/src/play/screens/overlays/look.hpp"
#include "vey-client/src/play/ui/keys/controls.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/pass/key_table.hpp"

namespace vey_client::play::screens::overlays {

namespace {

using namespace kit;
using ui::keys::Command;
using ui::keys::CommandKind;
using ui::keys::KeyCode;

constexpr float kRowHeight = 24;
constexpr float kBoxWidth = 120;
constexpr std::string_view kFixedKeys = "1-0";

// The kind and the ship together identify the command; `captures` compares the same two fields and
// has to stay in step with this.
Capture capture_of(Command command) {
  return Capture{static_cast<std::uint8_t>(command.kind), command.ship};
}

bool captures(const PaintState& paint, Command command) {
  // `active` is asked first, so an idle capture matches no command, whatever its fields hold.
  return paint.capture.active() && paint.capture.command == static_cast<std::uint8_t>(command.kind) &&
         paint.capture.index == command.ship;
}

// Ends the capture in force, if any.
void stop_capture(UiContext& ui, PaintState& paint) {
  // Copied before it is cleared, because `end_capture` needs to know whether there was a capture
  // to end.
  const Capture previous = paint.capture;
  paint.capture = Capture{};
  end_capture(ui, previous);
}

// The key the capture of `command` takes this frame, if one was pressed.
void take_key(UiContext& ui, PaintState& paint, const FrameContext& frame, Command command, std::uint64_t box_id,
              Rect box, bool& changed) {
  if (!frame.keys.first) return;
  const ui::pass::KeyPress press = *frame.keys.first;
  // Tested before `bindable`, so Escape cancels with the rebinds untouched and can't be bound
  // itself.
  if (press.key == KeyCode::Escape) {
    stop_capture(ui, paint);
    return;
  }
  const std::optional<KeyCode> key = bindable(press.key);
  if (!key) {
    // Refused as a refused button would be: the box shakes and shows why; the capture goes on.
    paint.refusal = Refusal{std::string(kCantBeBound), paint.now, box_id, box};
    return;
  }
  ui::keys::Rebind rebind;
  // A rebind names its command by kind alone; the ship isn't stored.
  rebind.command = std::string(ui::keys::kCommandKindNames[static_cast<std::size_t>(command.kind)]);
  rebind.key = std::string(ui::keys::name(*key));
  rebind.shift = press.modifiers.shift;
  rebind.ctrl = press.modifiers.command;
  // The old rebind goes first, so a command has one at most. Another command on the same key keeps
  // its own, and the two then show as a clash.
  std::erase_if(paint.settings.bindings, [&](const ui::keys::Rebind& r) { return r.command == rebind.command; });
  paint.settings.bindings.push_back(std::move(rebind));
  stop_capture(ui, paint);
  changed = true;
}

// The key box's widget identifier of each command kind, hashed once.
std::uint64_t key_box_id(CommandKind kind) {
  // The table is indexed by the kind's number, so `kCommandKindNames` has to follow the order of
  // `CommandKind`.
  static const auto ids = [] {
    std::array<std::uint64_t, ui::keys::kCommandKindNames.size()> made{};
    for (std::size_t k = 0; k < made.size(); ++k) made[k] = widget_id("screens key", ui::keys::kCommandKindNames[k]);
    return made;
  }();
  return ids[static_cast<std::size_t>(kind)];
}

Rect centred_text(UiContext& ui, Rect box, std::string_view text, Family family, float size, Premul colour) {
  return Pen::on_screen(ui, kLayer).say(Anchor::kCentre, text, {family, size}, colour, {(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2});
}

}  // namespace

// Goes from the pressed key to its toolkit key, then back to the first table row with that toolkit
// key. Keys that share a toolkit key therefore all bind as the one listed first, and the table's
// order matters. A key without a toolkit key or a row gives none.
std::optional<KeyCode> bindable(KeyCode pressed) {
  const std::optional<ui::pass::ToolkitKey> toolkit = ui::pass::toolkit_key(pressed);
  if (!toolkit) return std::nullopt;
  for (const auto& [key, same] : ui::pass::key_table()) {
    if (same == *toolkit) return key;
  }
  return std::nullopt;
}

// Takes the capture as it was, since the caller may have cleared the stored one already. An idle
// one leaves the keyboard alone.
void end_capture(UiContext& ui, Capture previous) {
  if (previous.active()) ui.release_keyboard();
}

float key_row(UiContext& ui, PaintState& paint, const FrameContext& frame, const ui::keys::KeptBindings& kept,
              const ui::keys::Bindings& bindings, Command command, KeysPlace place, float top, bool& changed) {
  const bool select = command.kind == CommandKind::SelectShip;
  // The other ships return `top` unchanged, so they take no room in the list.
  if (select && command.ship != 1) return top;
  const float middle = top + kRowHeight / 2;
  // With `top` at 100 the box runs from 103 to 123 and the next row starts at 124.
  const Rect box{{place.x1 - kBoxWidth, top + 3}, {place.x1, top + 23}};
  const std::string_view description = ui::keys::description(command.kind);
  const Rect said = Pen::on_screen(ui, kLayer).say(Anchor::kLeft, description, {Family::Rajdhani500, 14}, palette::kText, {place.x0, middle});
  if (select) {
    // The ship numbers' keys are fixed: one row for all ten, never captured.
    Pen::on_screen(ui, kLayer).tag("fixed", {Family::Rajdhani600, 11}, palette::kMuted, {said.max.x + 10, middle});
    ui.rect_stroke(kLayer, box, 0, ui::pass::Stroke{1, palette::kOutline});
    centred_text(ui, box, kFixedKeys, Family::PlexMono400, 12, palette::kMuted);
    return top + kRowHeight;
  }

  const std::uint64_t id = key_box_id(command.kind);
  // Has to come before `captured` is read: a press that ends the capture releases the keyboard,
  // and the row must not claim it again further down in the same frame.
  if (captures(paint, command)) take_key(ui, paint, frame, command, id, box, changed);

  const std::optional<Vec2> pointer = ui.pointer();
  const bool hovered = place.live && pointer && box.contains(*pointer);
  if (hovered) ui.hand_cursor();
  if (hovered && ui.clicked(ui::pass::Button::Primary) && !captures(paint, command)) {
    // Overwrites a capture another row may hold, without a release, as this row claims the
    // keyboard just below.
    paint.capture = capture_of(command);
  }
  const bool captured = captures(paint, command);
  // Every frame of the capture: Tab, the arrows and Escape are the capture's, not a text field's.
  if (captured) ui.capture_keyboard();

  const bool clash = !captured && bindings.clashes(command);
  const std::optional<float> dx = shake(paint, id);
  // Only the drawing shakes; the pointer is tested against the resting box, so the hover doesn't
  // flicker.
  const Rect drawn{{box.min.x + dx.value_or(0), box.min.y}, {box.max.x + dx.value_or(0), box.max.y}};
  if (hovered) ui.rect_fill(kLayer, drawn, 0, palette::kHover);
  // The last match wins: a refusal's shake shows over the capture, and the capture over a clash.
  Premul outline = palette::kOutline;
  if (clash) outline = palette::kAlarm;
  if (captured) outline = palette::kWhite;
  if (dx) outline = palette::kAlarm;
  ui.rect_stroke(kLayer, drawn, 0, ui::pass::Stroke{1, outline});
  if (captured) {
    centred_text(ui, drawn, kPressAKey, Family::Rajdhani600, 13, palette::kWhite);
  } else {
    centred_text(ui, drawn, kept.label(command).value_or("-"), Family::PlexMono400, 12,
                 clash ? palette::kAlarm : palette::kText);
  }
  if (clash && hovered) Pen::on_screen(ui, ui::kRefusalTipLayer).tip_under(box, kSharesItsKey);
  return top + kRowHeight;
}

float keys_section(UiContext& ui, PaintState& paint, const FrameContext& frame, KeysPlace place, bool& changed) {
  const Rect titled = Pen::on_screen(ui, kLayer).heading("keys", palette::kMuted, {place.x0, place.top});
  const float width = button_width(ui, std::nullopt, "reset keys", 11) + 20;
  const float middle = (titled.min.y + titled.max.y) / 2;
  const ButtonSpec reset{widget_id("screens reset keys"), "reset keys",
                         Rect{{place.x1 - width, middle - 11}, {place.x1, middle + 11}}, std::nullopt, 11,
                         ButtonStyle::Plain};
  const bool none = paint.settings.bindings.empty();
  if (button(paint, ui, kLayer, reset, none ? std::optional(kPresetsAlready) : std::nullopt, false, place.live)) {
    // Only the rebinds go; the chosen preset stays.
    paint.settings.bindings.clear();
    // Ended before the rows are drawn, so a key pressed in this same frame can't be bound straight
    // after the reset.
    if (paint.capture.active()) stop_capture(ui, paint);
    changed = true;
  }

  // A capture that binds a key below changes the working rebinds, not these: its row shows the new
  // key, and any clash it makes, from the next frame.
  const ui::keys::Bindings& bindings = paint.keys.of(paint.settings.preset, paint.settings.bindings);
  float y = reset.rect.max.y + 6;
  for (const ui::keys::ControlsGroup group : ui::keys::kControlsGroups) {
    const Rect title = Pen::on_screen(ui, kLayer).say(Anchor::kTopLeft, ui::keys::group_title(group), {Family::Rajdhani600, 13}, palette::kMuted, {place.x0, y + 4});
    y = title.max.y + 3;
    // The whole set is walked once for each group, so the rows of a group keep the order of
    // `kFullSet`.
    for (const Command command : ui::keys::kFullSet) {
      if (ui::keys::group_of(command.kind) != group) continue;
      y = key_row(ui, paint, frame, paint.keys, bindings, command, place, y, changed);
    }
  }
  // The bottom of the last row, from which the caller can go on or measure the height.
  return y;
}

}  // namespace vey_client::play::screens::overlays
