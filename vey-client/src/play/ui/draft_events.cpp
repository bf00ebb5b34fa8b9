// The drafts' share of the frame's dispatch: the pick states, the orbit radius, the formation slot
// and the facing draft's closing keys.
#include <optional>

#include "shader-common/src/motion.hpp"
#include "vey-client/src/play/ui/facing.hpp"
#include "vey-client/src/play/ui/formation.hpp"
#include "vey-client/src/play/ui/orbit.hpp"
#include "vey-client/src/play/ui/pick.hpp"
#include "vey-client/src/play/ui/placing.hpp"
#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui {

namespace {
using keys::CommandKind;
using vey_shader_common::GridPos;

constexpr std::uint8_t kRightButton = 1;
constexpr float kEventsGridStepM = 1.0f / 128.0f;

// The chords' contexts: any state, while aiming a facing, while an orbit draft is open.
constexpr std::uint8_t kAnyContext = 0;
constexpr std::uint8_t kAimingContext = 1;
constexpr std::uint8_t kOrbitContext = 2;

// The command a pressed key triggers in `context`; none for a release or an unbound key.
std::optional<CommandKind> pressed_command(const pass::UiInput& input, const Modifiers& modifiers, const FrameIn& in,
                                           std::uint8_t context = kAnyContext) {
  const auto* key = std::get_if<pass::KeyChanged>(&input);
  if (key == nullptr || !key->down) return std::nullopt;
  // Alt is not part of the chord, so a key gives the same command while alt is held to tilt an
  // orbit or raise a slot.
  const auto command = in.bindings.bound(context, keys::Chord{key->key, modifiers.shift, modifiers.command});
  if (!command) return std::nullopt;
  return command->kind;
}

bool is_key_press(const pass::UiInput& input) {
  const auto* key = std::get_if<pass::KeyChanged>(&input);
  return key != nullptr && key->down;
}

bool is_right_press(const pass::UiInput& input) {
  const auto* button = std::get_if<pass::ButtonChanged>(&input);
  return button != nullptr && button->down && button->button == kRightButton;
}
}  // namespace

// Handles the three picks (orbit centre, approach target, formation lead) with one flow. Without a
// selected ship there is nobody to order, so the draft closes and the event is left to others.
bool Ui::pick_event(const pass::UiInput& input, const FrameIn& in, const camera::Projection& projection) {
  if (!selection.ship) {
    drafts.slot = drafting::None{};
    return false;
  }
  // The orbit centre is the default; the two tests below replace both values together, so the
  // closing key fits the open pick.
  CommandKind own = CommandKind::Orbit;
  Take take = Take::Centre;
  if (std::holds_alternative<drafting::ApproachTarget>(drafts.slot)) {
    own = CommandKind::Approach;
    take = Take::Target;
  } else if (std::holds_alternative<drafting::FormationLead>(drafts.slot)) {
    own = CommandKind::Formation;
    take = Take::Lead;
  }
  if (is_key_press(input)) {
    const auto command = pressed_command(input, hover.modifiers, in);
    // An unbound key yields no command, which differs from both, so it passes on with the pick
    // still open.
    if (command != CommandKind::Cancel && command != own) return false;
    drafts.slot = drafting::None{};
    return true;
  }
  if (!is_right_press(input)) return false;

  const vey_protocol::ShipId ship = *selection.ship;
  const std::optional<Item> item = hover.under ? pick::item_of(*hover.under) : std::nullopt;
  if (item && takes(take, *item, ship, in.view)) {
    // The act closes the pick whether or not its order leaves: a refused send shows its note.
    if (const auto* picked = std::get_if<item::Ship>(&item->is); picked && take == Take::Target) {
      act(act::ApproachShip{picked->ship}, in, projection);
    } else if (picked && take == Take::Lead) {
      act(act::Lead{picked->ship}, in, projection);
    } else if (picked) {
      // Only the centre pick gets here with a ship, since the target and lead picks were handled
      // above.
      act(act::OrbitItem{*picked}, in, projection);
    } else if (const auto* rock = std::get_if<item::Rock>(&item->is)) {
      act(act::OrbitItem{*rock}, in, projection);
    }
    return true;
  }
  // An empty place, or an item the pick does not take, still gives an orbit centre. Each failure
  // below takes the press but leaves the slot as it is, so the player can click again.
  if (take == Take::Centre) {
    // A point in space: on the level plane through the ship, rounded as it is sent.
    const auto drawn = camera::drawn_at(ship, in.view, projection, in.time);
    if (!drawn) return true;
    // Grid steps to metres: a y of 256 is a height of 2 m.
    const float height = static_cast<float>(drawn->place.y) * kEventsGridStepM;
    const auto on = facing::on_plane(projection, drawn->place, hover.pointer.x, hover.pointer.y, height);
    if (!on) return true;
    const auto rounded = vey_protocol::WirePosition::round(*on);
    if (!rounded) return true;
    orbit(vey_protocol::orbit_centre::Point{*rounded}, in, projection);
    return true;
  }
  // The target and lead picks need an item, so a press elsewhere shows the pick's help as a
  // refusal and keeps the pick open.
  if (const auto look = pick_look(in.view)) notices.notes.set_refusal(look->help, in.now);
  return true;
}

bool Ui::orbit_radius_event(const pass::UiInput& input, const FrameIn& in, const camera::Projection& projection) {
  // The slot must hold an `OrbitRadius`, or `std::get` throws. `draft` refers into the slot and
  // dies when the slot is reassigned.
  auto& draft = std::get<drafting::OrbitRadius>(drafts.slot).draft;
  if (const auto* moved = std::get_if<pass::PointerMoved>(&input)) {
    if (hover.modifiers.alt) {
      // `hover.pointer` must still hold the place before this move; were it updated first, the
      // difference would be zero and nothing would tilt.
      draft.tilt_by(projection, moved->y - hover.pointer.y);
    } else {
      if (!in.settings.lean) draft.lean = false;
      // When the centre has no place this frame, the move leaves the draft's reach as it was.
      if (const auto place = orbit::place_and_velocity(draft.centre, in.view, projection, in.time)) {
        draft.reach(place->first, projection, moved->x, moved->y);
      }
    }
    return false;
  }
  if (is_key_press(input)) {
    const auto command = pressed_command(input, hover.modifiers, in, kOrbitContext);
    // The key that opens an orbit also closes its draft, and like Cancel it sends no order.
    if (command == CommandKind::Orbit || command == CommandKind::Cancel) {
      drafts.slot = drafting::None{};
      return true;
    }
    if (command == CommandKind::Reverse) {
      draft.reverse();
      return true;
    }
    return false;
  }
  if (!is_right_press(input)) return false;
  // The order is built before the slot is cleared, because clearing destroys the draft it is read
  // from.
  const vey_protocol::movement::Orbit order = orbit::movement_of(draft);
  drafts.slot = drafting::None{};
  // The draft is already closed, so the result of the send changes nothing here; with no ship
  // selected, nothing is sent.
  if (selection.ship) (void)send(vey_protocol::Order{*selection.ship, vey_protocol::command::Movement{order}}, in);
  return true;
}

bool Ui::formation_slot_event(const pass::UiInput& input, const FrameIn& in, const camera::Projection& projection) {
  // As with the orbit radius, the slot must hold this draft, and `state` is valid only until the
  // slot is reassigned.
  auto& state = std::get<drafting::FormationSlot>(drafts.slot);
  if (const auto* moved = std::get_if<pass::PointerMoved>(&input)) {
    const auto lead = camera::drawn_at(state.lead, in.view, projection, in.time);
    if (!lead) return false;
    // The slot's forward, up and right are the lead's model axes x, y and z.
    const auto slot_place = lead->place.moved(vey_shader_common::rotate(lead->rotation, state.slot));
    if (!slot_place) return false;
    const float base = static_cast<float>(lead->place.y) * kEventsGridStepM;
    // The slot is dragged as a world place, with the lead's height as its base. Alt, the pointer's
    // rise since the last move and the present height offset go in, and a new place and offset
    // come out together.
    const auto followed = placing::plane_follow(projection, *slot_place, hover.modifiers.alt, moved->x, moved->y, base,
                                                state.height_offset, moved->y - hover.pointer.y);
    if (!followed) return false;
    // The conjugate of a unit rotation undoes it, so the world offset is stored in the lead's own
    // axes and the slot turns with the lead. Place and offset change only after every step above
    // succeeded, so a failed move keeps the last good slot.
    state.slot = vey_shader_common::rotate(vey_shader_common::conjugate(lead->rotation),
                                           camera::offset_m(lead->place, followed->first));
    state.height_offset = followed->second;
    return false;
  }
  if (is_key_press(input)) {
    const auto command = pressed_command(input, hover.modifiers, in);
    if (command != CommandKind::Formation && command != CommandKind::Cancel) return false;
    drafts.slot = drafting::None{};
    return true;
  }
  if (!is_right_press(input)) return false;
  // Read from `state` before the next line destroys it.
  const vey_protocol::movement::Formation order = formation::movement_of(state);
  drafts.slot = drafting::None{};
  if (selection.ship) (void)send(vey_protocol::Order{*selection.ship, vey_protocol::command::Movement{order}}, in);
  return true;
}

bool Ui::facing_event(const pass::UiInput& input, const FrameIn& in) {
  // Anything but a key press gives no command and so falls through as not taken. The two keys that
  // match only close the draft; no order is sent from here.
  const auto command = pressed_command(input, hover.modifiers, in, kAimingContext);
  if (command != CommandKind::Facing && command != CommandKind::Cancel) return false;
  drafts.slot = drafting::None{};
  return true;
}

}  // namespace vey_client::play::ui
