/*
 * Takes one input event at a time and turns it into selection changes, draft edits, camera moves
 * and orders. `event` sends it through the stages in a fixed order, and the stages that return a
 * bool (the radial menu, the open draft, the camera) can end it before the later ones see it. The
 * stages talk through the UI state: bookkeeping brings the pointer and modifiers up to date first,
 * clicks records the press that the camera and the left release read later, and `previous_` keeps
 * the pointer from before the event so that drafts and drags can work out movement.
 */
#include "vey-client/src/play/ui/frame/dispatch.hpp"

#include <algorithm>
#include <cmath>

#include "shader-common/src/prelude.hpp"

#include "vey-client/src/play/ui/facing.hpp"
#include "vey-client/src/play/ui/frame/steps.hpp"
#include "vey-client/src/play/ui/pick.hpp"
#include "vey-client/src/play/ui/placing.hpp"
#include "vey-client/src/play/ui/weapons/lock_orders.hpp"

namespace vey_client::play::ui::frame {

namespace {

namespace proto = vey_protocol;
using keys::CommandKind;
using vey_shader_common::GridPos;

// Button numbers double as bit positions in `held_buttons`: left is bit 0 and right is bit 1.
constexpr std::uint8_t kLeft = 0;
constexpr std::uint8_t kRight = 1;
// Metres per grid step, which turns a grid height into metres: 1280 steps are 10 m.
constexpr float kGridStepM = 1.0f / 128.0f;

// The chords' contexts: any state, while aiming a facing, while an orbit draft is open.
constexpr std::uint8_t kAnyContext = 0;
constexpr std::uint8_t kAimingContext = 1;
constexpr std::uint8_t kOrbitContext = 2;

// A roll step is 1/24 turn of the 65536 units of a turn.
constexpr double kRollStep = 65536.0 / 24.0;

// Null for an event that is no button change, so the press and release tests below are false for
// keys and motion.
const pass::ButtonChanged* button_of(const pass::UiInput& input) { return std::get_if<pass::ButtonChanged>(&input); }
bool is_press(const pass::UiInput& input, std::uint8_t button) {
  const auto* b = button_of(input);
  return b != nullptr && b->down && b->button == button;
}
bool is_release(const pass::UiInput& input, std::uint8_t button) {
  const auto* b = button_of(input);
  return b != nullptr && !b->down && b->button == button;
}
bool is_key_press(const pass::UiInput& input) {
  const auto* key = std::get_if<pass::KeyChanged>(&input);
  return key != nullptr && key->down;
}
float distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The roll one step to the left (−1) or right (+1), wrapping within the turn.
std::uint16_t rolled(std::uint16_t roll, int step) {
  // The roll is first brought to the nearest whole step, so the rounding of 2730.67 units per step
  // does not add up over many presses. One step right from 2731 counts 1 + 1 = 2 steps and gives
  // 5461.
  const double steps = std::nearbyint(static_cast<double>(roll) / kRollStep) + step;
  double units = std::fmod(std::nearbyint(steps * kRollStep), 65536.0);
  // `std::fmod` keeps the sign of its first argument, so a step left from 0 gives −2731 here and
  // becomes 62805. A step right from 62805 reaches 65536, which the `fmod` has already made 0.
  if (units < 0) units += 65536.0;
  return static_cast<std::uint16_t>(std::clamp(units, 0.0, 65535.0));
}

// The ship under the pointer, when the hover is a ship.
std::optional<proto::ShipId> hovered_ship(const Ui& ui) {
  if (!ui.hover.under) return std::nullopt;
  if (const auto* ship = std::get_if<under::Ship>(&ui.hover.under->is)) return ship->ship;
  return std::nullopt;
}

}  // namespace

// Only a key going down can give a command. The context comes from the open draft, so one chord
// can mean different things while aiming or setting an orbit.
std::optional<keys::Command> Dispatch::bound(const pass::UiInput& input) const {
  const auto* key = std::get_if<pass::KeyChanged>(&input);
  if (key == nullptr || !key->down) return std::nullopt;
  std::uint8_t context = kAnyContext;
  if (std::holds_alternative<drafting::Facing>(ui_.drafts.slot)) context = kAimingContext;
  // A path draft counts as aiming only while its point's heading is being set; otherwise its keys
  // have their ordinary meaning.
  if (const auto* path = std::get_if<drafting::Path>(&ui_.drafts.slot); path && path->draft.heading) {
    context = kAimingContext;
  }
  if (std::holds_alternative<drafting::OrbitRadius>(ui_.drafts.slot)) context = kOrbitContext;
  const auto& held = ui_.hover.modifiers;
  auto command = in_.bindings.bound(context, keys::Chord{key->key, held.shift, held.command});
  // A chord bound with shift wins; failing that, shift is ignored, so a plain binding still works
  // while shift is held for something else, such as adding path points. The command modifier is
  // not dropped this way.
  if (!command && held.shift) command = in_.bindings.bound(context, keys::Chord{key->key, false, held.command});
  return command;
}

template <class F>
bool Dispatch::with_previous_pointer(F handler) {
  // By the time the draft stage runs, bookkeeping has moved the pointer to the event's place. The
  // handler sees the place before the event instead, and the new one is put back afterwards, over
  // anything the handler wrote there.
  const Point now = ui_.hover.pointer;
  ui_.hover.pointer = previous_;
  const bool ends = handler();
  ui_.hover.pointer = now;
  return ends;
}

void Dispatch::frame_group(std::span<const vey_shader_common::GridPos> places) {
  const auto centre = groups::centre_of(places);
  if (!centre) return;
  // The margin grows with the label distance but has a floor: a setting of 40 gives 50, and
  // anything under 34 gives 42.5.
  const float margin = 1.25f * std::fmax(in_.settings.label_hold_distance, 34.0f);
  const auto distance = groups::frame_distance(places, *centre, projection_.pose.rotation, projection_.width,
                                               projection_.height, projection_.pose.fov, margin);
  if (distance) ui_.camera.rig.frame_on(*centre, *distance);
}

void Dispatch::event(const pass::UiInput& input) {
  // Must be read before bookkeeping overwrites the pointer; the stages take their vertical
  // movement from the difference.
  previous_ = ui_.hover.pointer;
  const bool dragging_before = ui_.camera.drag_anchor.has_value();
  // A copy, since the camera stage may clear the anchor and its place is still needed at the end.
  const std::optional<camera::DragAnchor> anchor_before = ui_.camera.drag_anchor;
  // Looked up once, before any stage runs, so the command belongs to the draft that was open when
  // the event came, even if a stage closes that draft.
  const auto command = bound(input);
  // Each stage in turn; the first that ends the event stops it.
  [&] {
    // The stages sit in a lambda so that a `return` ends only them: the held buttons and the
    // pointer's restore place below are dealt with for every event.
    if (radial(input, command)) return;
    bookkeeping(input);
    clicks(input);
    if (draft(input, command)) return;
    move_gesture(input);
    if (camera(input)) return;
    right_press(input);
    left_release(input);
    if (command) ui_.command(*command, in_, projection_);
  }();
  // Comes after the stages, so while they run `held_buttons` still tells which buttons were down
  // before this event.
  held(input);
  // A drag that ended within this event leaves the place where it was anchored, for the pointer to
  // go back to.
  if (dragging_before && !ui_.camera.drag_anchor) restore_ = Point{anchor_before->x, anchor_before->y};
}

bool Dispatch::radial(const pass::UiInput& input, std::optional<keys::Command> command) {
  if (!ui_.hover.radial) return false;
  // The menu is taken out of the UI state first, so every early return below leaves it closed, and
  // an entry's act runs with no menu open. Only the end of the method puts it back.
  Radial menu = std::move(*ui_.hover.radial);
  ui_.hover.radial.reset();
  const auto hot = menu.hot(ui_.hover.pointer.x, ui_.hover.pointer.y);
  // Either a left press or the release of the right button chooses, so the menu works by clicking
  // or by holding right, moving to an entry and letting go. A right release off the entries falls
  // through and leaves the menu open.
  if (hot && (is_press(input, kLeft) || is_release(input, kRight))) {
    if (menu.item_to_select) {
      ui_.selection.item = menu.item_to_select;
      ui_.selection.waypoint.reset();
    }
    // An entry without an act still closes the menu and ends the event.
    if (const auto& act = menu.entries[*hot].act) ui_.act(*act, in_, projection_);
    return true;
  }
  const auto* button = button_of(input);
  const bool cancel = command && command->kind == CommandKind::Cancel;
  // The closing press is used up here, so it does not also select or start something beneath the
  // menu.
  if (cancel || (button != nullptr && button->down)) return true;  // closed
  if (std::holds_alternative<pass::Modifiers>(input)) {
    // Shift changes the entries: they are made again with the modifiers this event brings.
    const auto& m = std::get<pass::Modifiers>(input);
    // Written here because bookkeeping, which normally does it, runs only after this stage, and
    // the entries are built from the UI state.
    ui_.hover.modifiers.shift = m.shift;
    menu.entries = radial::entries(menu.item, ui_, in_.view);
  }
  // Still open: the event goes on, so the pointer and the hover keep up with the mouse under the
  // menu.
  ui_.hover.radial = std::move(menu);
  return false;
}

void Dispatch::bookkeeping(const pass::UiInput& input) {
  if (const auto* m = std::get_if<pass::Modifiers>(&input)) {
    ui_.hover.modifiers.shift = m->shift;
    ui_.hover.modifiers.command = m->command;
    ui_.hover.modifiers.alt = m->alt;
  } else if (const auto* moved = std::get_if<pass::PointerMoved>(&input)) {
    ui_.hover.pointer = Point{moved->x, moved->y};
    // During a camera drag the hover stays what it was, as the pointer is held at the anchor.
    if (!ui_.camera.drag_anchor) {
      steps::look_under(ui_.hover, ui_.selection, ui_.drafts, ui_.labels, ui_.watch, context_, in_, projection_,
                        moved->x, moved->y);
    }
  } else if (std::holds_alternative<pass::RawMotion>(input)) {
    if (ui_.camera.drag_anchor) ui_.hover.pointer = Point{ui_.camera.drag_anchor->x, ui_.camera.drag_anchor->y};
  } else if (const auto* focus = std::get_if<pass::FocusChanged>(&input); focus && !focus->focused) {
    // Releases may go to another window once focus is lost, so modifiers and held buttons are
    // forgotten rather than left stuck. A waypoint being moved is dropped without sending an
    // order.
    ui_.hover.modifiers = Modifiers{};
    ui_.drafts.move.reset();
  }
}

void Dispatch::clicks(const pass::UiInput& input) {
  const auto* button = button_of(input);
  if (button == nullptr || !button->down) return;
  const bool platform = button->button == pass::kOtherButton;
  bool double_click = false;
  if (const auto& last = ui_.hover.click) {
    // A press that completed a double click cannot start another, so three quick presses make one
    // double click and a fresh first press. Buttons sharing `kOtherButton` are told apart by their
    // platform code.
    double_click = !last->double_click && last->button == button->button &&
                   (!platform || last->platform_code == button->code) && in_.now - last->at <= kDoubleClickTime &&
                   distance(last->place, ui_.hover.pointer) <= kDoubleClickReach;
  }
  // Every press replaces the record, so a press of another button in between breaks up a double
  // click.
  ui_.hover.click = ClickRecord{in_.now, ui_.hover.pointer, button->button, button->code, double_click};
  // Keeps what lay under the pointer at the press; the release acts on that, not on what lies
  // there by then.
  if (button->button == kLeft) ui_.hover.press = PressRecord{ui_.hover.under, true, ui_.hover.pointer};
}

bool Dispatch::draft(const pass::UiInput& input, std::optional<keys::Command> command) {
  const Drafting& open = ui_.drafts.slot;
  if (std::holds_alternative<drafting::None>(open)) return false;
  // The path and facing drafts read `previous_` themselves, so they run with the current pointer,
  // unlike the handlers below.
  if (std::holds_alternative<drafting::Path>(open)) return path_draft(input);
  if (std::holds_alternative<drafting::Facing>(open)) return facing_draft(input, command);
  if (std::holds_alternative<drafting::OrbitRadius>(open)) {
    return with_previous_pointer([&] { return ui_.orbit_radius_event(input, in_, projection_); });
  }
  if (std::holds_alternative<drafting::FormationSlot>(open)) {
    return with_previous_pointer([&] { return ui_.formation_slot_event(input, in_, projection_); });
  }
  // The pick states: the orbit's centre, the approach's target, the formation's lead.
  return with_previous_pointer([&] { return ui_.pick_event(input, in_, projection_); });
}

bool Dispatch::path_draft(const pass::UiInput& input) {
  PathDraft& draft = std::get<drafting::Path>(ui_.drafts.slot).draft;
  // With no point selected the draft takes nothing, and the event goes on to the later stages.
  if (draft.selected >= draft.points.size()) return false;
  proto::Waypoint& point = draft.points[draft.selected];
  const float dy = ui_.hover.pointer.y - previous_.y;

  if (const auto* moved = std::get_if<pass::PointerMoved>(&input)) {
    if (draft.heading) {
      FacingAim aim;
      if (const auto ship = hovered_ship(ui_); ship && *ship != draft.ship) aim = proto::aim::Ship{*ship};
      draft.heading->follow(point.at.grid(), ui_.hover.modifiers.alt, aim, projection_, in_.settings, moved->x, moved->y, dy);
      return false;
    }
    const auto followed =
        placing::plane_follow(projection_, point.at.grid(), ui_.hover.modifiers.alt, moved->x, moved->y, draft.height, 0.0f, dy);
    if (!followed) return false;
    // A place that does not fit the wire format leaves both the point and the draft's height as
    // they were, so the two stay in step.
    const auto rounded = proto::WirePosition::round(followed->first);
    if (!rounded) return false;
    point.at = *rounded;
    draft.height += followed->second;
    return false;
  }
  // Anything but a right press passes through, which leaves the camera and the bound commands
  // working while a path is drafted.
  if (!is_press(input, kRight)) return false;

  if (draft.heading) {
    FacingAim aim = draft.heading->aim;
    if (const auto ship = hovered_ship(ui_)) aim = proto::aim::Ship{*ship};
    // A ship under the pointer wins, then the aim the heading already had, and last the bare
    // direction. A roll of 0 is sent as no roll.
    const proto::Aim fixed = aim ? *aim : proto::Aim{proto::aim::Direction{draft.heading->direction}};
    const std::uint16_t roll = draft.heading->roll;
    point.facing = proto::Facing{fixed, roll == 0 ? std::nullopt : std::optional<proto::Roll>(roll)};
    draft.heading.reset();
  }
  const bool sent = ui_.send_path(draft.ship, draft.points, in_);
  if (sent && ui_.hover.modifiers.shift && !draft.editing) {
    // Send and keep adding: a fresh point where the sent one is, to place next.
    if (const auto id = in_.view.waypoint_id(draft.ship, draft.points)) {
      const proto::WaypointId fresh{*id};
      ui_.watch.shown.reused(draft.ship, fresh);
      // Built before the insert, which may move the vector's storage: `point` must not be used
      // after it. With point 2 selected, the new one goes in at 3 and becomes the selected one.
      const proto::Waypoint next{fresh, draft.points[draft.selected].at, std::nullopt};
      draft.points.insert(draft.points.begin() + static_cast<std::ptrdiff_t>(draft.selected) + 1, next);
      ++draft.selected;
      return true;
    }
  }
  // The draft closes here even when the send failed. `draft` and `point` refer into the slot and
  // are gone after this line.
  ui_.drafts.slot = drafting::None{};
  return true;
}

bool Dispatch::facing_draft(const pass::UiInput& input, std::optional<keys::Command> command) {
  FacingDraft& draft = std::get<drafting::Facing>(ui_.drafts.slot).draft;
  if (is_key_press(input)) {
    if (command && (command->kind == CommandKind::RollLeft || command->kind == CommandKind::RollRight)) {
      draft.roll = rolled(draft.roll, command->kind == CommandKind::RollLeft ? -1 : 1);
      return true;
    }
    // Every key press ends in this draft's own handling, so what the key does next is up to
    // `facing_event`.
    return ui_.facing_event(input, in_);
  }
  if (!ui_.selection.ship) return false;
  if (const auto* moved = std::get_if<pass::PointerMoved>(&input)) {
    const auto anchor = camera::drawn_at(*ui_.selection.ship, in_.view, projection_, in_.time);
    if (!anchor) return false;
    FacingAim aim;
    if (const auto ship = hovered_ship(ui_)) aim = proto::aim::Ship{*ship};
    draft.follow(anchor->place, ui_.hover.modifiers.alt, aim, projection_, in_.settings, moved->x, moved->y,
                 ui_.hover.pointer.y - previous_.y);
    return false;
  }
  if (!is_press(input, kRight)) return false;
  FacingAim aim = draft.aim;
  if (const auto ship = hovered_ship(ui_)) aim = proto::aim::Ship{*ship};
  // Aim, roll and ship are all copied out before the slot is cleared, since `draft` lives in that
  // slot.
  const proto::Aim fixed = aim ? *aim : proto::Aim{proto::aim::Direction{draft.direction}};
  const std::optional<proto::Roll> roll = draft.roll == 0 ? std::nullopt : std::optional<proto::Roll>(draft.roll);
  const proto::ShipId ship = *ui_.selection.ship;
  ui_.drafts.slot = drafting::None{};
  (void)ui_.send(proto::Order{ship, proto::command::Facing{proto::Facing{fixed, roll}}}, in_);
  return true;
}

void Dispatch::move_gesture(const pass::UiInput& input) {
  if (is_press(input, kLeft)) {
    // A left press drops any earlier gesture, even when it lands on no handle.
    ui_.drafts.move.reset();
    if (ui_.hover.under) {
      if (const auto* handle = std::get_if<under::Handle>(&ui_.hover.under->is)) {
        ui_.drafts.move = MoveGesture{MoveGesture::State::Pending, handle->ship, proto::WaypointId{handle->waypoint}};
      }
    }
    return;
  }
  if (!ui_.drafts.move) return;
  if (const auto* moved = std::get_if<pass::PointerMoved>(&input)) {
    const Point press_place = ui_.hover.press ? ui_.hover.press->place : previous_;
    // Until the pointer has gone further than `kDragStart` from the press, this may still be a
    // plain click and the waypoint stays put.
    if (ui_.drafts.move->state == MoveGesture::State::Pending && distance(press_place, ui_.hover.pointer) <= kDragStart) return;
    GridPos* at = ui_.drag_moving(in_.view);
    if (at == nullptr) return;
    const float base = static_cast<float>(at->y) * kGridStepM;
    const auto followed = placing::plane_follow(projection_, *at, ui_.hover.modifiers.alt, moved->x, moved->y, base, 0.0f,
                                                ui_.hover.pointer.y - previous_.y);
    if (followed) *at = followed->first;
    return;
  }
  if (const auto* scrolled = std::get_if<pass::Scrolled>(&input)) {
    if (ui_.drafts.move->state != MoveGesture::State::Dragging) return;
    // The lift scales with the distance from the eye, so a scroll line moves a near and a far
    // point by a similar amount on screen. A lift that would leave the grid is ignored.
    const float far = vey_shader_common::length3(camera::offset_m(projection_.pose.eye, ui_.drafts.move->at));
    if (const auto raised = ui_.drafts.move->at.moved({0.0f, scrolled->lines * kScrollLiftShare * far, 0.0f})) {
      ui_.drafts.move->at = *raised;
    }
    return;
  }
  if (!is_release(input, kLeft)) return;
  const MoveGesture gesture = *ui_.drafts.move;
  ui_.drafts.move.reset();
  // Released without a drag: nothing is sent, and the left release stage treats it as a click on
  // the handle.
  if (gesture.state != MoveGesture::State::Dragging) return;
  // The waypoints are read anew at the release, and only the dragged one is changed. If it has
  // left the path meanwhile, no order goes out.
  std::vector<proto::Waypoint> points = ui_.editable_waypoints(gesture.ship, in_.view);
  const auto found = std::ranges::find(points, gesture.waypoint, &proto::Waypoint::id);
  if (found == points.end()) return;
  const auto rounded = proto::WirePosition::round(gesture.at);
  if (!rounded) return;
  found->at = *rounded;
  (void)ui_.send_path(gesture.ship, points, in_);
}

bool Dispatch::camera(const pass::UiInput& input) {
  camera::Press press;
  if (ui_.hover.press) {
    // A press over empty space is still a press, with a kind of its own; without any press the
    // record keeps its defaults.
    press.kind = ui_.hover.press->under ? ui_.hover.press->under->kind() : camera::kPressedNothing;
    press.left = true;
    press.press_x = ui_.hover.press->place.x;
    press.press_y = ui_.hover.press->place.y;
  }
  press.x = ui_.hover.pointer.x;
  press.y = ui_.hover.pointer.y;
  press.alt = ui_.hover.modifiers.alt;
  return ui_.camera.rig.input(input, press, ui_.camera.drag_anchor);
}

void Dispatch::right_press(const pass::UiInput& input) {
  // Comes after the draft stage, so a right press that placed a draft's point does not open a menu
  // as well.
  if (!is_press(input, kRight) || !ui_.hover.under) return;
  std::visit(
      [&](const auto& hovered) {
        using T = std::decay_t<decltype(hovered)>;
        if constexpr (std::is_same_v<T, under::Handle>) {
          ui_.start_placing(placing_start::Edit{hovered.ship, proto::WaypointId{hovered.waypoint}}, in_, projection_);
        } else if constexpr (std::is_same_v<T, under::Leg>) {
          ui_.start_placing(placing_start::Insert{hovered.point, hovered.index, hovered.ship}, in_, projection_);
        } else if (const auto item = pick::item_of(*ui_.hover.under)) {
          // Whatever is neither a handle nor a leg gets a menu, provided `item_of` finds an item
          // for it.
          ui_.open_radial(*item, false, in_, ui_.hover.pointer.x, ui_.hover.pointer.y);
        }
      },
      ui_.hover.under->is);
}

void Dispatch::left_release(const pass::UiInput& input) {
  if (!is_release(input, kLeft) || !ui_.hover.press) return;
  // Taken by value and cleared at once, so one press is acted on at most once.
  const PressRecord press = *ui_.hover.press;
  ui_.hover.press.reset();
  const bool double_click = ui_.hover.click && ui_.hover.click->double_click && ui_.hover.click->button == kLeft;
  if (!press.under) {
    // A click on empty space clears the item and the waypoint but keeps the selected ship.
    ui_.selection.item.reset();
    ui_.selection.waypoint.reset();
    return;
  }
  const auto select_ship = [&](proto::ShipId ship) {
    // A selected waypoint belongs to its ship, so choosing another ship drops it; choosing the
    // same ship again keeps it.
    if (ui_.selection.ship != ship) ui_.selection.waypoint.reset();
    ui_.selection.ship = ship;
  };
  const picture::Contents& contents = in_.view.contents();
  std::visit(
      [&](const auto& pressed) {
        using T = std::decay_t<decltype(pressed)>;
        if constexpr (std::is_same_v<T, under::Handle>) {
          // Must come before the waypoint is set, because it clears the waypoint when the ship
          // changes.
          select_ship(pressed.ship);
          ui_.selection.waypoint = SelectedWaypoint{pressed.ship, proto::WaypointId{pressed.waypoint}};
          ui_.selection.item.reset();
        } else if constexpr (std::is_same_v<T, under::Leg>) {
          ui_.selection.waypoint.reset();
        } else if constexpr (std::is_same_v<T, under::Group>) {
          // Found again by its root, as the groups may have changed between press and release; one
          // that is gone does nothing.
          const auto group = std::ranges::find(ui_.labels.groups, pressed.root, &Group::root);
          if (group != ui_.labels.groups.end()) {
            frame_group(groups::ship_places(*group, in_.view, projection_.view, in_.time));
          }
        } else if constexpr (std::is_same_v<T, under::VolleyGroup>) {
          const auto group = std::ranges::find(ui_.labels.volley_groups, pressed.id, &VolleyGroup::root);
          if (group != ui_.labels.volley_groups.end()) {
            frame_group(groups::volley_places(*group, in_.read_back_volleys));
            ui_.camera.rig.follow(camera::Followed{camera::Followed::Kind::Volley, 0, pressed.id.value()}, std::nullopt);
          }
        } else {
          const auto item = pick::item_of(*press.under);
          if (!item) return;
          if (const auto* ship = std::get_if<item::Ship>(&item->is)) {
            const auto seen = contents.ships.seen(ship->ship, contents.viewer);
            // The viewer's own ship becomes the selected ship and leaves the selected item alone.
            // Everything else becomes the item, so `ctrl_lock` below is not reached for a ship
            // seen as the viewer's own.
            if (seen && seen->owner == contents.viewer) {
              select_ship(ship->ship);
              if (double_click) ui_.follow_item(*item, in_);
              return;
            }
          }
          ui_.selection.item = item;
          ui_.selection.waypoint.reset();
          if (double_click) ui_.follow_item(*item, in_);
          if (ui_.hover.modifiers.command) weapons::ctrl_lock(ui_, in_, *item);
        }
      },
      press.under->is);
}

void Dispatch::held(const pass::UiInput& input) {
  const auto* button = button_of(input);
  // Only buttons 0 to 2 have a bit, with values 1, 2 and 4. With left and right held the mask is
  // 3, and releasing right leaves 1.
  if (button == nullptr || button->button > 2) return;
  const auto bit = static_cast<std::uint8_t>(1u << button->button);
  if (button->down) {
    ui_.hover.modifiers.held_buttons |= bit;
  } else {
    ui_.hover.modifiers.held_buttons &= static_cast<std::uint8_t>(~bit);
  }
}

}  // namespace vey_client::play::ui::frame
