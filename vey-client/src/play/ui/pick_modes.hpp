#pragma once
// The pick states' looks, which items a pick state or an item command takes, and the act buttons
// of an item. The pick states are the drafting slot's tags 3 to 7; each takes one kind of item
// (`Take`): a lead ship, an orbit centre, a target ship, or nothing.
//
//   if (auto look = ui.pick_look(view)) hint.show(look->heading, look->doing);
//   for (const ItemActRow& row : pick_modes::item_acts(item, ui.selection.ship, view)) menu.add(row.label, row.act);
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/src/orders.hpp"
#include "shader-common/src/units.hpp"
#include "vey-client/src/play/ui/item.hpp"
#include "vey-client/src/play/ui/keys/command.hpp"
#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::ui {

// What the cursor would do now, beside the cursor and in the hint panel.
struct PickLook {
  std::string heading;  // "{title} · {step}", or the title
  std::string help;
  std::string doing;  // "{verb} {item}" over an item the state takes, else the title
  std::vector<Item> candidates;  // own ships, other ships, then rocks, that the state takes
  pass::Premul colour;
  friend bool operator==(const PickLook&, const PickLook&) = default;
};

// Which items a pick state takes.
enum class Take : std::uint8_t { Lead = 0, Centre = 1, Target = 2, None = 3 };

// An orbit's centre: a ship, a rock or a point in space.
using OrbitCentre = std::variant<item::Ship, item::Rock, vey_shader_common::GridPos>;

// The acts an item command performs on an item.
// FIXME: these join the act record of the radial entries and panel rows when the acts land.
namespace act {
struct ApproachShip {  // 6
  vey_protocol::ShipId ship;
  friend bool operator==(const ApproachShip&, const ApproachShip&) = default;
};
struct OrbitItem {  // 7
  OrbitCentre centre;
  friend bool operator==(const OrbitItem&, const OrbitItem&) = default;
};
struct FaceAim {  // 8
  vey_protocol::Aim aim;
  friend bool operator==(const FaceAim&, const FaceAim&) = default;
};
}  // namespace act
using ItemAct = std::variant<act::ApproachShip, act::OrbitItem, act::FaceAim>;

// One act button of an item: its command, its label, the hint's word and the act.
struct ItemActRow {
  keys::Command command;
  std::string_view label;
  std::string_view word;
  ItemAct act;
  friend bool operator==(const ItemActRow&, const ItemActRow&) = default;
};

namespace pick_modes {

// Whether `item` is something other than `ship` that is still there: another ship with a motion,
// a rock of the field, a volley whose newest salvo still has missiles.
[[nodiscard]] bool other_than(const Item& item, vey_protocol::ShipId ship, const PictureView& view);
// The act of `command` on `item` for the commanded `ship`: approach a ship, orbit a ship or a
// rock, point to anything with an aim; none for any other command or an item `other_than` refuses.
[[nodiscard]] std::optional<ItemAct> on_item(keys::Command command, const Item& item, vey_protocol::ShipId ship,
                                             const PictureView& view);
// The acts of the three item commands, in the order approach, orbit, point to; none without a ship.
[[nodiscard]] std::vector<ItemActRow> item_acts(const Item& item, std::optional<vey_protocol::ShipId> ship,
                                                const PictureView& view);

}  // namespace pick_modes

namespace approach {
// True ("follow") for a ship of the viewer's team, false ("approach") for anything else.
[[nodiscard]] bool approach_verb(const Item& item, const PictureView& view);
}  // namespace approach

}  // namespace vey_client::play::ui
