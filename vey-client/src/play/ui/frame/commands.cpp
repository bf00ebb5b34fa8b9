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

Act command_act_of(const ItemAct& item_act) {
  return std::visit([](const auto& a) -> Act { return a; }, item_act);
}

bool command_send_movement(Ui& ui, ShipId ship, proto::Movement movement, const FrameIn& in) {
  return ui.send(proto::Order{ship, proto::command::Movement{std::move(movement)}}, in);
}

// The orbit centre an order names; none for a point that cannot be placed on the wire grid.
std::optional<proto::OrbitCentre> command_wire_centre(const OrbitCentre& centre) {
  if (const auto* ship = std::get_if<item::Ship>(&centre)) return proto::orbit_centre::Ship{ship->ship};
  if (const auto* rock = std::get_if<item::Rock>(&centre)) return proto::orbit_centre::Rock{rock->index};
  const auto at = proto::WirePosition::round(std::get<vey_shader_common::GridPos>(centre));
  if (!at) return std::nullopt;
  return proto::orbit_centre::Point{*at};
}

// The movement an undo step goes back to: a path keeps only the waypoints not yet passed, and
// holds when none remain.
proto::Movement undo_movement_of(const Ui& ui, ShipId ship, const proto::Movement& movement) {
  const auto* path = std::get_if<proto::movement::Path>(&movement);
  if (path == nullptr) return movement;
  auto kept = proto::Path::make(ui.shown.kept(ship, movement));
  if (!kept || kept->waypoints().empty()) return proto::movement::Holding{};
  return proto::movement::Path{std::move(*kept)};
}

}  // namespace

bool frame::double_press(std::optional<Ui::LastCommand>& last, Command command, Instant now) {
  const bool twice = last && last->command == command && last->at && now - *last->at <= kDoublePress;
  last = Ui::LastCommand{command, twice ? std::nullopt : std::optional<Instant>(now)};
  return twice;
}

void Ui::follow_item(const Item& item, const FrameIn& in) {
  const PictureView& view = in.view;
  std::optional<float> size_m;
  camera::Followed followed;
  if (const auto* ship = std::get_if<item::Ship>(&item.is)) {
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
    wanted_m = std::fmin(std::fmax(*size_m * in.settings.focus_distance_diameters, camera::kLeastDistanceM),
                         camera::kMostDistanceM);
  }
  camera().follow(followed, wanted_m);
}

void Ui::command(Command command, const FrameIn& in, const camera::Projection& projection) {
  const bool twice = frame::double_press(last_command, command, in.now);
  PictureView& view = in.view;
  switch (command.kind) {
    case CommandKind::Move: start_placing(placing_start::New{}, in, projection); return;
    case CommandKind::Extend: start_placing(placing_start::Extend{}, in, projection); return;
    case CommandKind::Stop:
      if (selected_ship) command_send_movement(*this, *selected_ship, proto::movement::Holding{}, in);
      return;
    case CommandKind::Approach:
    case CommandKind::Orbit: {
      if (!selected_ship) return;
      if (selected_item) {
        if (auto made = pick_modes::on_item(command, *selected_item, *selected_ship, view)) {
          act(command_act_of(*made), in, projection);
          return;
        }
      }
      if (command.kind == CommandKind::Approach) {
        drafting = drafting::ApproachTarget{};
      } else {
        drafting = drafting::OrbitCentre{};
      }
      return;
    }
    case CommandKind::Formation:
      if (selected_ship) drafting = drafting::FormationLead{};
      return;
    case CommandKind::Facing: {
      if (!selected_ship) return;
      if (selected_item) {
        if (auto made = pick_modes::on_item(command, *selected_item, *selected_ship, view)) {
          act(command_act_of(*made), in, projection);
          return;
        }
      }
      if (selected_waypoint && selected_waypoint->ship) {
        start_heading(*selected_waypoint->ship, selected_waypoint->waypoint, in, projection);
      } else {
        start_facing(in, projection);
      }
      return;
    }
    case CommandKind::ClearFacing: {
      if (selected_waypoint && selected_waypoint->ship) {
        const ShipId ship = *selected_waypoint->ship;
        std::vector<proto::Waypoint> waypoints = editable_waypoints(ship, view);
        const auto found = std::ranges::find(waypoints, selected_waypoint->waypoint, &proto::Waypoint::id);
        if (found != waypoints.end() && found->facing) {
          found->facing.reset();
          send_path(ship, waypoints, in);
        }
        return;
      }
      if (selected_ship) ui::Ui::send(proto::Order{*selected_ship, proto::command::Facing{std::nullopt}}, in);
      return;
    }
    case CommandKind::FocusShip:
      if (selected_ship) follow_item(Item{item::Ship{*selected_ship}}, in);
      return;
    case CommandKind::FocusItem:
      if (selected_item) follow_item(*selected_item, in);
      return;
    case CommandKind::NextContact: next_contact(true, in, projection); return;
    case CommandKind::PrevContact: next_contact(false, in, projection); return;
    case CommandKind::Lock: {
      if (!selected_item) {
        const std::string key = in.bindings.label(Command{CommandKind::NextContact}).value_or("");
        notes.refuse(fmt::format(fmt::runtime(frame::kSelectEnemyFirst), key), weapons::kLockCommand, in.now);
        return;
      }
      const auto* target = std::get_if<item::Ship>(&selected_item->is);
      if (target == nullptr || !weapons::lockable(target->ship, view)) {
        notes.refuse(std::string(weapons::kOnlyEnemyLocks), weapons::kLockCommand, in.now);
        return;
      }
      const std::vector<ShipId> ships = group(view);
      if (ships.size() > 1) {
        weapons::lock_group(*this, in, ships, target->ship);
      } else if (ships.size() == 1) {
        weapons::toggle_lock(*this, in, ships.front(), target->ship);
      }
      return;
    }
    case CommandKind::NextTarget: {
      if (!selected_ship) return;
      const std::vector<weapons::SeenLock> locks = weapons::locks_of(*selected_ship, view);
      if (locks.empty()) return;
      const auto active = weapons::active_target(*this, *selected_ship, view);
      auto next = locks.begin();
      if (active) {
        const auto at = std::ranges::find(locks, *active, &weapons::SeenLock::target);
        if (at != locks.end() && std::next(at) != locks.end()) next = std::next(at);
      }
      ships[*selected_ship].active_target = ActiveTarget{next->target, next->since};
      return;
    }
    case CommandKind::Undo: {
      if (!selected_ship) return;
      const auto own = ships.find(*selected_ship);
      if (own == ships.end() || own->second.movements.empty()) return;
      std::optional<proto::Movement> step = std::move(own->second.movements.back());
      own->second.movements.pop_back();
      if (!step) return;
      const ShipId ship = *selected_ship;
      if (command_send_movement(*this, ship, undo_movement_of(*this, ship, *step), in)) {
        notes.toast(fmt::format(fmt::runtime(frame::kPathEditUndone), ship_name(view, ship)), ToastKind::Plain,
                    in.now);
      } else {
        own->second.movements.push_back(std::move(step));
      }
      return;
    }
    case CommandKind::Delete:
      if (hovered_handle) {
        if (const auto ship = ShipId::make(hovered_handle->first)) {
          delete_point(*ship, proto::WaypointId{hovered_handle->second}, in);
        }
      } else if (selected_waypoint && selected_waypoint->ship) {
        delete_point(*selected_waypoint->ship, selected_waypoint->waypoint, in);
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
      if (command.ship == 0) return;
      const auto& contents = view.contents();
      std::size_t place = 0;
      for (const picture::SeenShip& seen : contents.ships.seen_all(contents.viewer)) {
        if (seen.owner != contents.viewer) break;  // own ships come first
        if (++place != command.ship) continue;
        act(act::SelectOwn{seen.ship}, in, projection);
        if (twice) follow_item(Item{item::Ship{seen.ship}}, in);
        return;
      }
      return;
    }
    case CommandKind::Cancel:
      if (!std::holds_alternative<drafting::None>(drafting)) {
        drafting = drafting::None{};
      } else {
        selected_item.reset();
      }
      return;
    case CommandKind::Controls: controls_shown = !controls_shown; return;
  }
}

void Ui::act(const Act& act, const FrameIn& in, const camera::Projection& projection) {
  PictureView& view = in.view;
  const auto select_ship = [this](ShipId ship) {
    if (selected_ship != ship) selected_waypoint.reset();
    selected_ship = ship;
  };
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, act::RunCommand>) {
          command(a.command, in, projection);
        } else if constexpr (std::is_same_v<A, act::SelectOwn>) {
          select_ship(a.ship);
        } else if constexpr (std::is_same_v<A, act::SelectItem>) {
          selected_item = a.item;
          selected_waypoint.reset();
          if (modifiers.command) weapons::ctrl_lock(*this, in, a.item);
        } else if constexpr (std::is_same_v<A, act::SelectWaypoint>) {
          select_ship(a.ship);
          selected_waypoint = SelectedWaypoint{a.ship, proto::WaypointId{a.waypoint}};
          selected_item.reset();
        } else if constexpr (std::is_same_v<A, act::DeleteWaypoint>) {
          delete_point(a.ship, proto::WaypointId{a.waypoint}, in);
        } else if constexpr (std::is_same_v<A, act::Lead>) {
          if (!selected_ship) return;
          if (can_lead(a.lead, *selected_ship, view)) {
            drafting = drafting::FormationSlot{a.lead};
          } else {
            notes.set_refusal(fmt::format(fmt::runtime(frame::kCannotLead), ship_name(view, a.lead),
                                          ship_name(view, *selected_ship)),
                              in.now);
          }
        } else if constexpr (std::is_same_v<A, act::ApproachShip>) {
          drafting = drafting::None{};
          if (selected_ship && *selected_ship != a.ship) {
            command_send_movement(*this, *selected_ship, proto::movement::Approach{a.ship}, in);
          }
        } else if constexpr (std::is_same_v<A, act::OrbitItem>) {
          if (const auto centre = command_wire_centre(a.centre)) orbit(*centre, in, projection);
        } else if constexpr (std::is_same_v<A, act::FaceAim>) {
          drafting = drafting::None{};
          if (!selected_ship) return;
          std::optional<proto::Roll> roll;
          if (const proto::Facing* on_the_way = shown.editing_facing(*selected_ship)) {
            roll = on_the_way->roll;
          } else if (const auto seen = view.contents().ships.seen(*selected_ship, view.contents().viewer);
                     seen && seen->standing != nullptr && seen->standing->facing) {
            roll = seen->standing->facing->roll;
          }
          send(proto::Order{*selected_ship, proto::command::Facing{proto::Facing{a.aim, roll}}}, in);
        } else if constexpr (std::is_same_v<A, act::FollowItem>) {
          follow_item(a.item, in);
        } else if constexpr (std::is_same_v<A, act::LockTarget>) {
          weapons::lock(*this, in, a.target, a.flag == 1);
        } else if constexpr (std::is_same_v<A, act::UnlockTarget>) {
          weapons::unlock(*this, in, a.target, a.group == 1);
        } else if constexpr (std::is_same_v<A, act::FireAt>) {
          const std::vector<ShipId> carrying = weapons::armed(*this, in, a.weapon, group(view));
          if (!carrying.empty()) weapons::fire(*this, in, a.weapon, a.target, carrying);
        } else if constexpr (std::is_same_v<A, act::CeaseFire>) {
          weapons::cease(*this, in, a.weapons);
        } else if constexpr (std::is_same_v<A, act::MakeActive>) {
          if (!selected_ship) return;
          for (const weapons::SeenLock& held : weapons::locks_of(*selected_ship, view)) {
            if (held.target != a.target) continue;
            ships[*selected_ship].active_target = ActiveTarget{held.target, held.since};
            return;
          }
        }
      },
      act);
}

}  // namespace vey_client::play::ui
