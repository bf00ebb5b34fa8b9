/*
 * Decides which items the selected ship's commands and pending picks accept, and builds the words,
 * colour and candidate list shown while a pick is under way. `pick_modes::other_than` is the
 * shared test that an item is present and is not the ship itself; `on_item` and, for centres and
 * targets, `Ui::takes` build on it. `Ui::pick_look` turns the active alternative of `drafts.slot`
 * into a constant row, whose `take` then governs both the verb for the hovered item and the
 * candidates.
 */
#include "vey-client/src/play/ui/pick_modes.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/pick.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/src/play/ui/view.hpp"

namespace vey_client::play::ui {

namespace {

using keys::Command;
using keys::CommandKind;
using vey_protocol::ShipId;

// One pick state's row: what it says, its colour and what it takes.
struct PickRow {
  std::string_view title;
  std::string_view step;  // empty: none
  std::string_view help;
  pass::Premul colour;
  Take take;
};

constexpr std::string_view kOrbitTitle = "Orbit";
constexpr std::string_view kFormationTitle = "Formation";

constexpr PickRow kOrbitCentreRow{kOrbitTitle, "1/2", "Right-click the centre: a ship, a rock or a point in space",
                                  palette::kOrbit, Take::Centre};
// This step takes no item, so `pick_look` finds neither verb nor candidates for it and shows the
// plain title.
constexpr PickRow kOrbitRadiusRow{
    kOrbitTitle, "2/2",
    "Move to set the radius, hold Alt to tilt it, reverse it to go the other way, right-click to orbit", palette::kOrbit,
    Take::None};
constexpr PickRow kApproachRow{"Approach or follow", "",
                               "Right-click a ship to close on it and stay with it, or click its row", palette::kApproach,
                               Take::Target};
constexpr PickRow kFormationLeadRow{kFormationTitle, "1/2", "Right-click one of your ships to form on, or click its row",
                                    palette::kTeam, Take::Lead};
// "{}" is the lead ship's name.
constexpr std::string_view kFormationSlotHelp =
    "Move to place your slot about {}, hold Alt for its height, right-click to join";
// The help still holds its "{}" here; `pick_look` must fill in the lead's name before the text is
// shown.
constexpr PickRow kFormationSlotRow{kFormationTitle, "2/2", kFormationSlotHelp, palette::kTeam, Take::None};

constexpr std::string_view kFollowVerb = "follow";
constexpr std::string_view kApproachVerb = "approach";
constexpr std::string_view kOrbitVerb = "orbit";
constexpr std::string_view kFormOnVerb = "form on";

bool is_ship(const Item& item) { return std::holds_alternative<item::Ship>(item.is); }

}  // namespace

// True stands for "follow": the item is a ship seen on the viewer's own team. Anything else,
// including an unseen ship or a viewer without a team, gives false, which callers word as
// "approach".
bool approach::approach_verb(const Item& item, const PictureView& view) {
  const auto* ship = std::get_if<item::Ship>(&item.is);
  if (ship == nullptr) return false;
  const auto seen = view.contents().ships.seen(ship->ship, view.contents().viewer);
  const auto team = view.team();
  return seen && team && seen->team == *team;
}

// A ship must differ from `ship` and be moving, and a rock's index must lie within the field, so a
// stale item is refused.
bool pick_modes::other_than(const Item& item, ShipId ship, const PictureView& view) {
  if (const auto* other = std::get_if<item::Ship>(&item.is)) {
    return other->ship != ship && view.contents().ships.moving(other->ship);
  }
  if (const auto* rock = std::get_if<item::Rock>(&item.is)) return rock->index < view.picture().field().rocks.size();
  // Whatever is neither ship nor rock is read as a volley. `std::get` throws on another
  // alternative, so a new kind of item needs its own branch above.
  return view.contents().missiles.volley(std::get<item::Volley>(item.is).volley).has_value();
}

std::optional<ItemAct> pick_modes::on_item(Command command, const Item& item, ShipId ship, const PictureView& view) {
  if (!other_than(item, ship, view)) return std::nullopt;
  switch (command.kind) {
    case CommandKind::Approach:
      if (const auto* other = std::get_if<item::Ship>(&item.is)) return act::ApproachShip{other->ship};
      return std::nullopt;
    case CommandKind::Orbit:
      if (const auto* other = std::get_if<item::Ship>(&item.is)) return act::OrbitItem{*other};
      if (const auto* rock = std::get_if<item::Rock>(&item.is)) return act::OrbitItem{*rock};
      return std::nullopt;
    case CommandKind::Facing:
      // An item that passed the check above may still yield no aim, and then there is no act.
      if (const auto aim = item.aim(view)) return act::FaceAim{*aim};
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::vector<ItemActRow> pick_modes::item_acts(const Item& item, std::optional<ShipId> ship, const PictureView& view) {
  std::vector<ItemActRow> rows;
  if (!ship) return rows;
  // This changes only the wording: the command and its act are Approach either way.
  const bool follow = approach::approach_verb(item, view);
  if (auto a = on_item(Command{CommandKind::Approach}, item, *ship, view)) {
    rows.push_back({Command{CommandKind::Approach}, follow ? "Follow" : "Approach", follow ? kFollowVerb : kApproachVerb, *a});
  }
  if (auto a = on_item(Command{CommandKind::Orbit}, item, *ship, view)) rows.push_back({Command{CommandKind::Orbit}, "Orbit", kOrbitVerb, *a});
  if (auto a = on_item(Command{CommandKind::Facing}, item, *ship, view)) rows.push_back({Command{CommandKind::Facing}, "Point to", "point to", *a});
  return rows;
}

// The lead must be another moving ship owned by the viewer. One already listed among the followers
// of `ship` is refused, since forming on it would close a loop of ships following each other.
bool Ui::can_lead(ShipId lead, ShipId ship, const PictureView& view) const {
  if (lead == ship || !view.contents().ships.moving(lead)) return false;
  const auto seen = view.contents().ships.seen(lead, view.contents().viewer);
  if (!seen || !seen->owner || seen->owner != view.contents().viewer) return false;
  GroupRoom room;
  std::vector<ShipId> following;
  followers(ship, view, room, following);
  return std::ranges::find(following, lead) == following.end();
}

// The verb choice in `pick_look` applies the same rules; change both together, or a listed
// candidate could show no verb when hovered.
bool Ui::takes(Take take, const Item& item, ShipId ship, const PictureView& view) const {
  switch (take) {
    case Take::Lead: {
      const auto* lead = std::get_if<item::Ship>(&item.is);
      return lead != nullptr && can_lead(lead->ship, ship, view);
    }
    // `other_than` accepts volleys too, so a centre has to rule them out itself.
    case Take::Centre: return !std::holds_alternative<item::Volley>(item.is) && pick_modes::other_than(item, ship, view);
    case Take::Target: return is_ship(item) && pick_modes::other_than(item, ship, view);
    case Take::None: return false;
  }
  return false;
}

std::optional<PickLook> Ui::pick_look(const PictureView& view) const {
  if (!selection.ship) return std::nullopt;
  PickRow row;
  std::string help;
  // The cases are positions in the `drafts.slot` variant, so reordering its alternatives would
  // show the wrong row. Case 7 also fetches `FormationSlot` by type, which throws if that type is
  // not at position 7.
  switch (drafts.slot.index()) {
    case 3: row = kOrbitCentreRow; break;
    case 4: row = kOrbitRadiusRow; break;
    case 5: row = kApproachRow; break;
    case 6: row = kFormationLeadRow; break;
    case 7: {
      row = kFormationSlotRow;
      const Item lead{item::Ship{std::get<drafting::FormationSlot>(drafts.slot).lead}};
      help = fmt::format(fmt::runtime(kFormationSlotHelp), lead.name(view));
      break;
    }
    default: return std::nullopt;
  }
  // Only the formation slot step writes its own help; the others take their row's text.
  if (help.empty()) help = std::string(row.help);

  const ShipId ship = *selection.ship;
  // Handles, legs and groups under the pointer have no item, so hovering them leaves the verb
  // unset.
  const std::optional<Item> hovered = hover.under ? pick::item_of(*hover.under) : std::nullopt;
  std::optional<std::string_view> verb;
  if (hovered) {
    switch (row.take) {
      case Take::Target:
        if (is_ship(*hovered) && pick_modes::other_than(*hovered, ship, view)) {
          verb = approach::approach_verb(*hovered, view) ? kFollowVerb : kApproachVerb;
        }
        break;
      case Take::Centre:
        if (!std::holds_alternative<item::Volley>(hovered->is) && pick_modes::other_than(*hovered, ship, view)) {
          verb = kOrbitVerb;
        }
        break;
      case Take::Lead:
        // `can_lead` itself checks for the same ship and for motion, so `other_than` is not needed
        // here.
        if (is_ship(*hovered) && can_lead(std::get<item::Ship>(hovered->is).ship, ship, view)) verb = kFormOnVerb;
        break;
      case Take::None: break;
    }
  }

  PickLook look;
  // The first orbit step reads "Orbit · 1/2"; the approach row has no step and shows its title
  // alone.
  look.heading = row.step.empty() ? std::string(row.title) : fmt::format("{} \u00B7 {}", row.title, row.step);
  look.help = std::move(help);
  // Over an acceptable ship of another team the approach pick reads "approach" and the ship's
  // name; with no acceptable item hovered it reads "Approach or follow".
  look.doing = verb ? fmt::format("{} {}", *verb, hovered->name(view)) : std::string(row.title);
  look.colour = row.colour;
  if (row.take != Take::None) {
    for (const picture::SeenShip& seen : view.seen_ships()) {
      const Item item{item::Ship{seen.ship}};
      if (takes(row.take, item, ship, view)) look.candidates.push_back(item);
    }
    const auto rocks = static_cast<std::uint32_t>(view.picture().field().rocks.size());
    // Only a centre pick gains candidates here, as `takes` refuses rocks as targets and leads.
    for (std::uint32_t i = 0; i < rocks; ++i) {
      const Item item{item::Rock{i}};
      if (takes(row.take, item, ship, view)) look.candidates.push_back(item);
    }
  }
  return look;
}

}  // namespace vey_client::play::ui
