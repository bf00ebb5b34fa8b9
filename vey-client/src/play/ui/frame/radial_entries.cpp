// The radial menu: opening it and its entries, which read the weapon and lock orders.
#include <algorithm>
#include <cmath>
#include <string>

#include "vey-client/src/play/ui/radial.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/src/play/ui/view.hpp"
#include "vey-client/src/play/ui/weapons/lock_orders.hpp"

namespace vey_client::play::ui {

namespace {

using keys::Command;
using keys::CommandKind;
using pass::Vec2;

// An own ship that the picture holds with a motion: opening a menu on it leaves the selection be.
bool radial_own_and_moving(const Item& item, const PictureView& view) {
  const auto* ship = std::get_if<item::Ship>(&item.is);
  if (ship == nullptr) return false;
  const picture::Contents& contents = view.contents();
  // Without a motion there is nothing to keep the selection for, so an own ship that is seen but
  // not moving is treated like any other item. The owner check comes after the test of `seen`,
  // which is empty for a ship the viewer doesn't see.
  const auto seen = contents.ships.seen(ship->ship, contents.viewer);
  return seen && seen->owner == contents.viewer && contents.ships.moving(ship->ship);
}

}  // namespace

void Ui::open_radial(const Item& item, bool from_panel, const FrameIn& in, float x, float y) {
  // While a button is held no menu opens, and the selection stays as it was.
  if (hover.modifiers.held_buttons != 0) return;
  const bool keeps_selection = radial_own_and_moving(item, in.view);
  Vec2 centre{x, y};
  std::optional<Item> item_to_select;
  // With an edge of 100 on a screen 1000 wide, x = 30 becomes 100 and x = 980 becomes 900; on a
  // screen 150 wide, every x becomes 50.
  if (from_panel) {
    // The lower bound first: on a screen too small for both, the upper bound wins.
    centre = Vec2{std::fmin(std::fmax(x, radial::kEdgeX), in.size.width - radial::kEdgeX),
                  std::fmin(std::fmax(y, radial::kEdgeY), in.size.height - radial::kEdgeY)};
    // From a panel the selection isn't changed yet: the menu only carries the item along.
    if (!keeps_selection) item_to_select = item;
  } else if (!keeps_selection) {
    selection.item = item;
    // The selected waypoint goes with the old item, so the two never point at different things.
    selection.waypoint.reset();
  }
  hover.radial = Radial{radial::entries(item, *this, in.view), item, item_to_select, centre};
}

std::vector<Entry> radial::entries(const Item& item, const Ui& ui, const PictureView& view) {
  std::vector<Entry> made;
  const picture::Contents& contents = view.contents();
  const auto* ship = std::get_if<item::Ship>(&item.is);
  const auto seen = ship ? contents.ships.seen(ship->ship, contents.viewer) : std::nullopt;
  if (const auto s = ui.selection.ship) {
    // The selected ship itself gets neither a select nor a join entry, only the rows further down.
    if (seen && ship->ship != *s && seen->owner == contents.viewer) {
      made.push_back({std::string(kSelect), act::SelectOwn{ship->ship}});
      Ui::GroupRoom room;
      std::vector<vey_protocol::ShipId> followers;
      ui.followers(*s, view, room, followers);
      // A ship already among the selected ship's followers is not offered as its leader.
      if (std::ranges::find(followers, ship->ship) == followers.end()) {
        made.push_back({std::string(kJoinFormation), act::Lead{ship->ship}});
      }
    }
    const auto team = view.team();
    // A viewer without a team gets no lock entries.
    if (seen && team && seen->team != *team) {
      for (Entry& entry : weapons::lock_entries(ui, ship->ship, view)) made.push_back(std::move(entry));
    }
    const std::string_view approach = approach::approach_verb(item, view) ? kFollow : kApproach;
    const std::pair<CommandKind, std::string_view> rows[] = {
        {CommandKind::Approach, approach}, {CommandKind::Orbit, kOrbit}, {CommandKind::Facing, kPointTo}};
    for (const auto& [kind, label] : rows) {
      // A command that yields no act for this item leaves its row out, so the menu holds from none
      // to all three.
      if (auto made_act = pick_modes::on_item(Command{kind}, item, *s, view)) {
        // The visit turns whichever act came back into the wider `Act`, since every branch of a
        // visit must return one type.
        made.push_back({std::string(label), std::visit([](const auto& a) -> Act { return a; }, *made_act)});
      }
    }
  }
  // This entry needs no selected ship, so the list is never empty.
  made.push_back({std::string(kFocus), act::FollowItem{item}});
  return made;
}

}  // namespace vey_client::play::ui
