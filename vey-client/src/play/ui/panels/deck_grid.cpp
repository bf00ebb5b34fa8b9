/*
 * Draws the ten command cells and turns a click on an available one into an act in `out`, without
 * carrying it out here. The group and the followers are worked out once, before the loop. For each
 * cell `lit` then tells whether its command is under way and `available` whether it can be given,
 * and the two choose its colours, its outline and the end of its row text. A recently refused
 * command moves its own cell sideways by `shake`.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vey-client/src/play/ui/casing.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/arms.hpp"
#include "vey-client/src/play/ui/panels/deck.hpp"
#include "vey-client/src/play/ui/panels/room.hpp"
#include "vey-client/src/play/ui/look.hpp"
#include "vey-client/src/play/ui/weapons/orders.hpp"

namespace vey_client::play::ui::panels::deck {

namespace {

namespace proto = vey_protocol;
using keys::CommandKind;

// A cell without a command has no key, reload wipe or count, and is never lit or shaken.
struct Cell {
  std::string_view glyph;
  std::string_view label;
  std::optional<CommandKind> command;  // none: Cease
};
// The position in this list is the place on screen: the first five make the top row, the other
// five the bottom one.
constexpr std::array<Cell, 10> kCells{{
    {"✶", "Lasers", CommandKind::Lasers},
    {"⇡", "Missiles", CommandKind::Missiles},
    {"◎", "Lock", CommandKind::Lock},
    {"◆", "Cease", std::nullopt},
    {"■", "Stop", CommandKind::Stop},
    {"➝", "Move", CommandKind::Move},
    {"↗", "Facing", CommandKind::Facing},
    {"⇥", "Approach", CommandKind::Approach},
    {"⟳", "Orbit", CommandKind::Orbit},
    {"⛓", "Form", CommandKind::Formation},
}};

// `on` and `off` are the two outline colours; the other three are for texts. The constants below
// are filled by position, so a new or moved field must be changed in both.
struct Look {
  Premul glyph;
  Premul key;
  Premul count;
  Premul on;
  Premul off;
};
constexpr Look kAvailable{palette::kText, palette::kMuted, palette::kWhite, palette::kWhite, palette::kOutline};
constexpr Look kUnavailable{palette::faded(palette::kText, 30), palette::faded(palette::kMuted, 30),
                            palette::faded(palette::kWhite, 30), palette::faded(palette::kWhite, 30),
                            palette::faded(palette::kOutline, 30)};
// Used by `shake` and by the test in `grid`, so the movement and the alarm outline end together.
constexpr std::chrono::nanoseconds kShakeTime{350'000'000};

// Weapons are lit when at least one ship of the group is engaged with them. The movement commands
// are lit by the draft being made, and since the slot holds one draft at a time, at most one of
// those cells is lit. Lock and Stop are never lit.
bool lit(CommandKind command, const PanelsIn& in, std::span<const proto::ShipId> group) {
  const Drafting& d = in.ui.drafts.slot;
  const auto engaged = [&](Weapon weapon) {
    return std::ranges::any_of(group, [&](proto::ShipId s) { return weapons::engaged(in.ui, weapon, s, in.view).has_value(); });
  };
  switch (command) {
    case CommandKind::Lasers: return engaged(Weapon::Lasers);
    case CommandKind::Missiles: return engaged(Weapon::Missiles);
    case CommandKind::Move: return std::holds_alternative<drafting::Path>(d);
    case CommandKind::Facing: return std::holds_alternative<drafting::Facing>(d);
    case CommandKind::Orbit:
      // Orbit is drafted in two steps, centre then radius, and stays lit through both; Formation
      // does the same with lead and slot.
      return std::holds_alternative<drafting::OrbitCentre>(d) || std::holds_alternative<drafting::OrbitRadius>(d);
    case CommandKind::Approach: return std::holds_alternative<drafting::ApproachTarget>(d);
    case CommandKind::Formation:
      return std::holds_alternative<drafting::FormationLead>(d) || std::holds_alternative<drafting::FormationSlot>(d);
    default: return false;
  }
}

// `seen` every ship the viewer sees, `followers` the selected ship's.
bool available(std::optional<CommandKind> command, const PanelsIn& in, const picture::SeenShip& ship,
               std::span<const proto::ShipId> group, std::span<const picture::SeenShip> seen,
               std::span<const proto::ShipId> followers) {
  const picture::Contents& contents = in.view.contents();
  const auto engaged_any = [&] {
    return std::ranges::any_of(group, [&](proto::ShipId s) {
      return weapons::engaged(in.ui, Weapon::Lasers, s, in.view) || weapons::engaged(in.ui, Weapon::Missiles, s, in.view);
    });
  };
  // No command means Cease, which has something to do only while a ship of the group is engaged
  // with lasers or missiles.
  if (!command) return engaged_any();
  switch (*command) {
    case CommandKind::Lasers:
    case CommandKind::Missiles: {
      const Weapon weapon = *command == CommandKind::Lasers ? Weapon::Lasers : Weapon::Missiles;
      // One armed ship is enough, even if the selected ship itself carries no such weapon.
      return std::ranges::any_of(group, [&](proto::ShipId s) { return weapons::armed_of(weapon, s, in.view); });
    }
    case CommandKind::Lock: {
      // The selected item may be something other than a ship, which cannot be locked.
      const auto* picked = in.ui.selection.item ? std::get_if<ui::item::Ship>(&in.ui.selection.item->is) : nullptr;
      if (picked == nullptr) return false;
      const auto target = contents.ships.seen(picked->ship, contents.viewer);
      const auto team = in.view.team();
      // The target must still be seen and the viewer's own team known, or there is no telling
      // whether it is an enemy.
      return target && team && target->team != *team;
    }
    case CommandKind::Approach: {
      // A ship of either side will do, as long as it is not the selected one.
      return std::ranges::any_of(seen, [&](const picture::SeenShip& s) { return s.ship != ship.ship; });
    }
    case CommandKind::Formation: {
      return std::ranges::any_of(seen, [&](const picture::SeenShip& s) {
        // Counts the viewer's own ships other than this one, leaving out those that already follow
        // it.
        return s.owner == contents.viewer && s.ship != ship.ship && std::ranges::find(followers, s.ship) == followers.end();
      });
    }
    default: return true;
  }
}

}  // namespace

float shake(std::chrono::nanoseconds age) {
  if (age < std::chrono::nanoseconds{0} || age >= kShakeTime) return 0.0f;
  const double turn = static_cast<double>(age.count()) / static_cast<double>(kShakeTime.count());
  // One full sine wave that starts to the left: -4 at 87.5 ms, 0 at 175 ms, +4 at 262.5 ms and
  // back at 0 by the end.
  return static_cast<float>(-4.0 * std::sin(2.0 * std::numbers::pi * turn));
}

void grid(const Pen& pen, const PanelsIn& in, const Layout& at, const picture::SeenShip& ship, PanelsOut& out) {
  DeckRoom& room = out.room().deck;
  // `group` below is a view into this shared room, so the list must not be filled again before the
  // loop has ended.
  in.ui.group(in.view, room.arms.group_room, room.arms.group);
  const std::span<const proto::ShipId> group = room.arms.group;
  const std::span<const picture::SeenShip> seen = in.view.seen_ships();
  in.ui.followers_among(ship.ship, seen, room.arms.group_room, room.followers);
  KeptText& text = out.text();
  std::optional<float> offset;
  std::optional<keys::Command> refused;
  if (const auto& since = in.ui.notices.notes.shake_since(); since && in.ui.notices.notes.refused()) {
    const auto age = std::chrono::duration_cast<std::chrono::nanoseconds>(in.now - *since);
    // The offset and the refused command are set together, so a shaking cell can read the offset
    // without a test of its own. An age below 0, with the refusal later than this frame's time,
    // shakes nothing.
    if (age >= std::chrono::nanoseconds{0} && age < kShakeTime) {
      offset = shake(age);
      refused = in.ui.notices.notes.refused();
    }
  }
  for (std::size_t i = 0; i < kCells.size(); ++i) {
    const Cell& cell = kCells[i];
    // Cells are 62 wide with gaps of 5. Cell 7 is in column 2 of the second row, at 134 and 67
    // from the grid's corner, and five cells take 4 * 67 + 62 = 330, the width of the deck's grid
    // column.
    const float left = at.grid.min.x + 67.0f * static_cast<float>(i % 5);
    const float top = at.grid.min.y + 67.0f * static_cast<float>(i / 5);
    const Rect still{{left, top}, {left + 62, top + 62}};
    const std::optional<keys::Command> command =
        cell.command ? std::optional(keys::Command{*cell.command}) : std::nullopt;
    const bool shaking = command && refused && *refused == *command;
    const float dx = shaking ? *offset : 0.0f;
    // The moved rectangle is used for painting and for the pointer, the unmoved one for the
    // reported row.
    const Rect r{{still.min.x + dx, still.min.y}, {still.max.x + dx, still.max.y}};
    const bool on = cell.command && lit(*cell.command, in, group);
    const bool can = available(cell.command, in, ship, group, seen, room.followers);
    const Look& look = can ? kAvailable : kUnavailable;
    std::string_view key;
    if (command) {
      if (const auto label = in.bindings.label_view(*command)) key = text.keep(*label);
      // Painted before the outline and the texts, so that they lie over it.
      arms::paint_wipe(pen, r, arms::reload_share(*command, 0, ship, in));
    }
    // A refusal outranks being on, and being on outranks the pointer. Pointing at an unavailable
    // cell changes nothing.
    Premul outline = look.off;
    if (shaking) {
      outline = palette::kAlarm;
    } else if (on || (can && pen.pointed(r))) {
      outline = look.on;
    }
    pen.painter().rect_stroke(pen.layer, r, 0.0f, pass::Stroke{1.0f, outline});
    // A second outline one unit further in makes a lit cell's border double. It is white even when
    // the outer one shows the alarm colour or the cell is unavailable.
    if (on) {
      pen.painter().rect_stroke(pen.layer, Rect{{r.min.x + 1, r.min.y + 1}, {r.max.x - 1, r.max.y - 1}}, 0.0f,
                                pass::Stroke{1.0f, palette::kWhite});
    }
    if (!key.empty()) {
      const Rect k = pen.say(Anchor::kTopLeft, key, {Family::PlexMono400, 10.0f}, look.key, {r.min.x + 4, r.min.y + 2});
      pen.tip(out, k, "Its key");
    }
    const Vec2 centre{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
    (void)pen.say(Anchor::kCentre, cell.glyph, {Family::Rajdhani500, 19.0f}, look.glyph,
                  {centre.x, centre.y - 10});
    // Held in a named variable because `upper` may point into it and is read again for the row
    // text.
    const UpperCased raised(cell.label);
    const std::string_view upper = raised.text();
    const TextRun label{upper, pass::TextStyle{Family::Rajdhani600, 11.0f, look.glyph, 0.66f}};
    // High enough that the count in the cell's corner stays clear of a long label.
    (void)pen.write(Anchor::kCentre, {&label, 1}, {centre.x, centre.y + 10});
    std::string_view count;
    if (command) {
      if (const auto found = arms::grid_count(*command, 0, ship, in, group)) {
        arms::paint_count(pen, r, *found, look.count, out);
        // The leading space belongs to the count, so a cell without one leaves no gap in the row.
        count = text.format(FMT_COMPILE(" {}"), found->first);
      }
    }
    // A click on an unavailable cell is dropped here and adds no act.
    if (can && pen.clicked && pen.pointed(r)) {
      if (command) {
        out.acts.emplace_back(Act{act::RunCommand{*command}});
      } else {
        // Cease has no command to run, so it asks directly for both weapons to stop.
        out.acts.emplace_back(Act{act::CeaseFire{act::Ceased::Both}});
      }
    }
    // With the key F and a count of 3, a lit and available Lasers cell reads "F ✶ LASERS 3 · on".
    // An unavailable cell ends in " · off" even when it is lit.
    std::string_view row = text.format(FMT_COMPILE("{} {} {}{}{}"), key, cell.glyph, upper, count, on && can ? " · on" : can ? "" : " · off");
    // Without a key the text starts with a space, which is removed. The `min` covers a text of
    // nothing but spaces, where the search gives `npos`.
    row.remove_prefix(std::min(row.find_first_not_of(' '), row.size()));
    out.kept_row(row, still);
  }
}

}  // namespace vey_client::play::ui::panels::deck
