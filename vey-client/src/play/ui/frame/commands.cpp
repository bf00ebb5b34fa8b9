// The bound commands and the acts: what a command key, a radial entry, an item button or a
// clicked panel row does to the in-match UI state, and the orders they send.
#include "vey-client/src/play/ui/frame/commands.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vey-client/src/play/ui/shown.hpp"
#include "vey-client/src/play/ui/view.hpp"
#include "vey-client/src/play/ui/weapons/lock_orders.hpp"
#include "vey-client/src/play/ui/weapons/locks.hpp"
#include "vey-client/src/play/ui/weapons/orders.hpp"

namespace vey_client::play::ui {

namespace {

using keys::Command;
using keys::CommandKind;
using vey_protocol::ShipId;
namespace proto = vey_protocol;

// The size of a volley, for the distance the camera follows it at.
constexpr float kFollowedVolleySizeM = 100.0f;

// Widens the smaller variant that `pick_modes::on_item` hands back, so that `Ui::act` can take it.
// The generic lambda compiles while each alternative of `ItemAct` converts to `Act`.
Act command_act_of(const ItemAct& item_act) {
  return std::visit([](const auto& a) -> Act { return a; }, item_act);
}

// Passes on the result of `Ui::send`: the undo command needs it to know whether its step must be
// put back, while the other callers here drop it.
bool command_send_movement(Ui& ui, ShipId ship, proto::Movement movement, const FrameIn& in) {
  return ui.send(proto::Order{ship, proto::command::Movement{std::move(movement)}}, in);
}

// The orbit centre an order names; none for a point that cannot be placed on the wire grid.
std::optional<proto::OrbitCentre> command_wire_centre(const OrbitCentre& centre) {
  // Ships and rocks go by id or index and cannot fail here; a free point has to be rounded to the
  // wire grid first, which may give nothing. `std::get` throws if the centre ever holds a kind not
  // tested above it.
  if (const auto* ship = std::get_if<item::Ship>(&centre)) return proto::orbit_centre::Ship{ship->ship};
  if (const auto* rock = std::get_if<item::Rock>(&centre)) return proto::orbit_centre::Rock{rock->index};
  const auto at = proto::WirePosition::round(std::get<vey_shader_common::GridPos>(centre));
  if (!at) return std::nullopt;
  return proto::orbit_centre::Point{*at};
}

// The movement an undo step goes back to: a path keeps only the waypoints not yet passed, and
// holds when none remain.
proto::Movement undo_movement_of(const Ui& ui, ShipId ship, const proto::Movement& movement) {
  // Movements other than paths go back as they were. A path is cut down against what is shown now,
  // because the ship may have passed some of its waypoints since the step was stored.
  const auto* path = std::get_if<proto::movement::Path>(&movement);
  if (path == nullptr) return movement;
  auto kept = proto::Path::make(ui.watch.shown.kept(ship, movement));
  if (!kept || kept->waypoints().empty()) return proto::movement::Holding{};
  return proto::movement::Path{std::move(*kept)};
}

}  // namespace

bool frame::double_press(std::optional<Ui::LastCommand>& last, Command command, Instant now) {
  // The record holds one command, so another command pressed in between breaks the pair. A gap of
  // exactly 400 ms still counts.
  const bool twice = last && last->command == command && last->at && now - *last->at <= kDoublePress;
  // A double press is stored without its time, so it can't be the first half of another. Presses
  // at 0, 300, 500 and 700 ms give single, double, single, double: the third finds no time to
  // compare with and stores 500.
  last = Ui::LastCommand{command, twice ? std::nullopt : std::optional<Instant>(now)};
  return twice;
}

// Works out what to follow and, from its size, how far away to stay. The size stays empty for a
// ship that isn't seen, a class without a radius or a rock index out of range; the rig is then
// told to follow without a wanted distance.
void Ui::follow_item(const Item& item, const FrameIn& in) {
  const PictureView& view = in.view;
  std::optional<float> size_m;
  camera::Followed followed;
  if (const auto* ship = std::get_if<item::Ship>(&item.is)) {
    // Ships and volleys are named by the last field and rocks by the middle one; the field not
    // used stays 0.
    followed = {camera::Followed::Kind::Ship, 0, ship->ship.value()};
    if (const auto seen = view.contents().ships.seen(ship->ship, view.contents().viewer)) {
      if (const auto radius = view.radius_m(seen->class_id)) size_m = 2.0f * *radius;
    }
  } else if (const auto* rock = std::get_if<item::Rock>(&item.is)) {
    followed = {camera::Followed::Kind::Rock, rock->index, 0};
    const auto& rocks = view.picture().field().rocks;
    if (rock->index < rocks.size()) size_m = 2.0f * rocks[rock->index].radius_m;
  } else {
    followed = {camera::Followed::Kind::Volley, 0, std::get<item::Volley>(item.is).volley.value()};
    size_m = kFollowedVolleySizeM;
  }
  std::optional<float> wanted_m;
  // A distance that is not a number gives the nearest one.
  if (size_m) {
    // `fmax` returns its other operand when one is not a number, so such a product becomes the
    // least distance, where `std::clamp` would let it through. A volley at a setting of 5
    // diameters asks for 100 × 5 = 500 m before the limits apply.
    wanted_m = std::fmin(std::fmax(*size_m * in.settings.focus_distance_diameters, camera::kLeastDistanceM),
                         camera::kMostDistanceM);
  }
  camera.rig.follow(followed, wanted_m);
}

void Ui::command(Command command, const FrameIn& in, const camera::Projection& projection) {
  // Recorded ahead of the switch for all commands, those coming through `act::RunCommand` too, so
  // that any other command in between ends a pair.
  const bool twice = frame::double_press(hover.last_command, command, in.now);
  PictureView& view = in.view;
  switch (command.kind) {
    case CommandKind::Move: start_placing(placing_start::New{}, in, projection); return;
    case CommandKind::Extend: start_placing(placing_start::Extend{}, in, projection); return;
    case CommandKind::Stop:
      if (selection.ship) command_send_movement(*this, *selection.ship, proto::movement::Holding{}, in);
      return;
    case CommandKind::Approach:
    case CommandKind::Orbit: {
      if (!selection.ship) return;
      // A selected item that suits the command is acted on at once. Without one, or when `on_item`
      // makes nothing of it, a draft opens in which the target is still to be picked.
      if (selection.item) {
        if (auto made = pick_modes::on_item(command, *selection.item, *selection.ship, view)) {
          act(command_act_of(*made), in, projection);
          return;
        }
      }
      if (command.kind == CommandKind::Approach) {
        drafts.slot = drafting::ApproachTarget{};
      } else {
        drafts.slot = drafting::OrbitCentre{};
      }
      return;
    }
    case CommandKind::Formation:
      if (selection.ship) drafts.slot = drafting::FormationLead{};
      return;
    case CommandKind::Facing: {
      if (!selection.ship) return;
      if (selection.item) {
        if (auto made = pick_modes::on_item(command, *selection.item, *selection.ship, view)) {
          act(command_act_of(*made), in, projection);
          return;
        }
      }
      // With a waypoint selected the key drafts the heading at that waypoint; otherwise it drafts
      // the facing of the ship itself.
      if (selection.waypoint && selection.waypoint->ship) {
        start_heading(*selection.waypoint->ship, selection.waypoint->waypoint, in, projection);
      } else {
        start_facing(in, projection);
      }
      return;
    }
    case CommandKind::ClearFacing: {
      // A selected waypoint takes the command even if it has no facing or is no longer in the
      // path: the return below keeps the key from clearing the ship's own facing instead.
      if (selection.waypoint && selection.waypoint->ship) {
        const ShipId ship = *selection.waypoint->ship;
        // The edit is made on a local list, and the path is sent whole, so nothing goes out unless
        // a facing was really removed.
        std::vector<proto::Waypoint> waypoints = editable_waypoints(ship, view);
        const auto found = std::ranges::find(waypoints, selection.waypoint->waypoint, &proto::Waypoint::id);
        if (found != waypoints.end() && found->facing) {
          found->facing.reset();
          send_path(ship, waypoints, in);
        }
        return;
      }
      if (selection.ship) ui::Ui::send(proto::Order{*selection.ship, proto::command::Facing{std::nullopt}}, in);
      return;
    }
    case CommandKind::FocusShip:
      if (selection.ship) follow_item(Item{item::Ship{*selection.ship}}, in);
      return;
    case CommandKind::FocusItem:
      if (selection.item) follow_item(*selection.item, in);
      return;
    case CommandKind::NextContact: next_contact(true, in, projection); return;
    case CommandKind::PrevContact: next_contact(false, in, projection); return;
    case CommandKind::Lock: {
      if (!selection.item) {
        const std::string key = in.bindings.label(Command{CommandKind::NextContact}).value_or("");
        notices.notes.refuse(fmt::format(fmt::runtime(frame::kSelectEnemyFirst), key), weapons::kLockCommand, in.now);
        return;
      }
      const auto* target = std::get_if<item::Ship>(&selection.item->is);
      // Rocks and volleys are refused with the same words as ships that can't be locked.
      if (target == nullptr || !weapons::lockable(target->ship, view)) {
        notices.notes.refuse(std::string(weapons::kOnlyEnemyLocks), weapons::kLockCommand, in.now);
        return;
      }
      GroupRoom room;
      std::vector<ShipId> ships;
      group(view, room, ships);
      // A group of several ships goes through `lock_group`, while a lone ship toggles its lock, so
      // a second press can release it. An empty group does nothing.
      if (ships.size() > 1) {
        weapons::lock_group(*this, in, ships, target->ship);
      } else if (ships.size() == 1) {
        weapons::toggle_lock(*this, in, ships.front(), target->ship);
      }
      return;
    }
    case CommandKind::NextTarget: {
      if (!selection.ship) return;
      std::vector<weapons::SeenLock> locks;
      weapons::locks_of(*selection.ship, view, locks);
      if (locks.empty()) return;
      const auto active = weapons::active_target(*this, *selection.ship, view);
      // Starting at the first lock gives the wrap-around. With locks A, B, C an active B moves on
      // to C and an active C back to A; no active target, or one no longer among the locks, also
      // gives A.
      auto next = locks.begin();
      if (active) {
        const auto at = std::ranges::find(locks, *active, &weapons::SeenLock::target);
        if (at != locks.end() && std::next(at) != locks.end()) next = std::next(at);
      }
      // The lock's `since` is stored along with the target, so the choice names this one lock and
      // not just the ship. The index makes the ship's entry if there is none.
      watch.ships[*selection.ship].active_target = ActiveTarget{next->target, next->since};
      return;
    }
    case CommandKind::Undo: {
      if (!selection.ship) return;
      const auto own = watch.ships.find(*selection.ship);
      if (own == watch.ships.end() || own->second.movements.empty()) return;
      std::optional<proto::Movement> step = std::move(own->second.movements.back());
      own->second.movements.pop_back();
      // An empty step is used up without sending anything, so the next press reaches the step
      // before it.
      if (!step) return;
      const ShipId ship = *selection.ship;
      if (command_send_movement(*this, ship, undo_movement_of(*this, ship, *step), in)) {
        notices.notes.toast(fmt::format(fmt::runtime(frame::kPathEditUndone), ship_name(view, ship)), ToastKind::Plain,
                    in.now);
      } else {
        // `undo_movement_of` only read the step, so it is still whole here. Putting it back when
        // the order was not sent lets the player try the same undo again.
        own->second.movements.push_back(std::move(step));
      }
      return;
    }
    case CommandKind::Delete:
      // The handle under the pointer goes before the selected waypoint. If its number makes no
      // valid ship id nothing is deleted, and the selected waypoint isn't taken in its stead.
      if (hover.handle) {
        if (const auto ship = ShipId::make(hover.handle->first)) {
          delete_point(*ship, proto::WaypointId{hover.handle->second}, in);
        }
      } else if (selection.waypoint && selection.waypoint->ship) {
        delete_point(*selection.waypoint->ship, selection.waypoint->waypoint, in);
      }
      return;
    case CommandKind::RollLeft:
    case CommandKind::RollRight:
    case CommandKind::Reverse: return;  // the open draft takes these in the frame's dispatch
    case CommandKind::Lasers: weapons::weapon_key(*this, in, Weapon::Lasers); return;
    case CommandKind::Missiles: weapons::weapon_key(*this, in, Weapon::Missiles); return;
    case CommandKind::SalvoLess: weapons::salvo_step(*this, in, false); return;
    case CommandKind::SalvoMore: weapons::salvo_step(*this, in, true); return;
    case CommandKind::SelectShip: {
      // Ship numbers count from 1, and 0 names no ship.
      if (command.ship == 0) return;
      const auto& contents = view.contents();
      std::size_t place = 0;
      for (const picture::SeenShip& seen : view.seen_ships()) {
        if (seen.owner != contents.viewer) break;  // own ships come first
        // Counts own ships in the order of `seen_ships`: for number 3 the first two are skipped
        // and the third is selected. With fewer own ships the loop ends and the selection stays as
        // it was.
        if (++place != command.ship) continue;
        act(act::SelectOwn{seen.ship}, in, projection);
        if (twice) follow_item(Item{item::Ship{seen.ship}}, in);
        return;
      }
      return;
    }
    case CommandKind::Cancel:
      // One press undoes one thing: an open draft is closed first and the selected item kept, and
      // the next press clears the item. The selected ship and waypoint stay.
      if (!std::holds_alternative<drafting::None>(drafts.slot)) {
        drafts.slot = drafting::None{};
      } else {
        selection.item.reset();
      }
      return;
    case CommandKind::Controls: notices.controls_shown = !notices.controls_shown; return;
  }
}

void Ui::act(const Act& act, const FrameIn& in, const camera::Projection& projection) {
  PictureView& view = in.view;
  const auto select_ship = [this](ShipId ship) {
    // A selected waypoint belongs to a path of the selected ship, so it is dropped when the ship
    // changes; selecting the same ship again keeps it.
    if (selection.ship != ship) selection.waypoint.reset();
    selection.ship = ship;
  };
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        // The chain has no final `else`: an alternative added to `Act` without a branch here
        // compiles and does nothing.
        if constexpr (std::is_same_v<A, act::RunCommand>) {
          command(a.command, in, projection);
        } else if constexpr (std::is_same_v<A, act::SelectOwn>) {
          select_ship(a.ship);
        } else if constexpr (std::is_same_v<A, act::SelectItem>) {
          selection.item = a.item;
          selection.waypoint.reset();
          if (hover.modifiers.command) weapons::ctrl_lock(*this, in, a.item);
        } else if constexpr (std::is_same_v<A, act::SelectWaypoint>) {
          // Must come before the waypoint is set, since `select_ship` clears the waypoint when the
          // ship changes.
          select_ship(a.ship);
          selection.waypoint = SelectedWaypoint{a.ship, proto::WaypointId{a.waypoint}};
          selection.item.reset();
        } else if constexpr (std::is_same_v<A, act::DeleteWaypoint>) {
          delete_point(a.ship, proto::WaypointId{a.waypoint}, in);
        } else if constexpr (std::is_same_v<A, act::Lead>) {
          if (!selection.ship) return;
          // A refused lead leaves the draft as it is, so the player can go on and pick another
          // one.
          if (can_lead(a.lead, *selection.ship, view)) {
            drafts.slot = drafting::FormationSlot{a.lead};
          } else {
            notices.notes.set_refusal(fmt::format(fmt::runtime(frame::kCannotLead), ship_name(view, a.lead),
                                          ship_name(view, *selection.ship)),
                              in.now);
          }
        } else if constexpr (std::is_same_v<A, act::ApproachShip>) {
          // The draft closes even when no order follows, as when the ship picked is the selected
          // one, which can't approach itself.
          drafts.slot = drafting::None{};
          if (selection.ship && *selection.ship != a.ship) {
            command_send_movement(*this, *selection.ship, proto::movement::Approach{a.ship}, in);
          }
        } else if constexpr (std::is_same_v<A, act::OrbitItem>) {
          if (const auto centre = command_wire_centre(a.centre)) orbit(*centre, in, projection);
        } else if constexpr (std::is_same_v<A, act::FaceAim>) {
          drafts.slot = drafting::None{};
          if (!selection.ship) return;
          std::optional<proto::Roll> roll;
          // The new aim keeps the roll the ship already has. A facing still being edited goes
          // before the standing one, even if it has no roll itself; with neither, the order
          // carries no roll.
          if (const proto::Facing* on_the_way = watch.shown.editing_facing(*selection.ship)) {
            roll = on_the_way->roll;
          } else if (const auto seen = view.contents().ships.seen(*selection.ship, view.contents().viewer);
                     seen && seen->standing != nullptr && seen->standing->facing) {
            roll = seen->standing->facing->roll;
          }
          send(proto::Order{*selection.ship, proto::command::Facing{proto::Facing{a.aim, roll}}}, in);
        } else if constexpr (std::is_same_v<A, act::FollowItem>) {
          follow_item(a.item, in);
        } else if constexpr (std::is_same_v<A, act::LockTarget>) {
          weapons::lock(*this, in, a.target, a.flag == 1);
        } else if constexpr (std::is_same_v<A, act::UnlockTarget>) {
          weapons::unlock(*this, in, a.target, a.group == 1);
        } else if constexpr (std::is_same_v<A, act::FireAt>) {
          GroupRoom room;
          std::vector<ShipId> ships;
          group(view, room, ships);
          // Fires with just those ships of the group that `armed` returns for this weapon; if
          // there are none, no fire order is made.
          const std::vector<ShipId> carrying = weapons::armed(*this, in, a.weapon, ships);
          if (!carrying.empty()) weapons::fire(*this, in, a.weapon, a.target, carrying);
        } else if constexpr (std::is_same_v<A, act::CeaseFire>) {
          weapons::cease(*this, in, a.weapons);
        } else if constexpr (std::is_same_v<A, act::MakeActive>) {
          if (!selection.ship) return;
          std::vector<weapons::SeenLock> locks;
          weapons::locks_of(*selection.ship, view, locks);
          // The target becomes active only if the selected ship holds a lock on it now, with
          // `since` taken from that lock. Otherwise the earlier active target stays.
          for (const weapons::SeenLock& held : locks) {
            if (held.target != a.target) continue;
            watch.ships[*selection.ship].active_target = ActiveTarget{held.target, held.since};
            return;
          }
        }
      },
      act);
}

}  // namespace vey_client::play::ui
