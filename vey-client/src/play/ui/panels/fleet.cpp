/*
 * Lays out and paints the list of the viewer's ships and their teammates' ships, and reports its
 * texts, tips and clicks in the panel's output. For each frame `show` takes the viewer's ships as
 * one span, has `tree` find each one's leader and `tree_order` flatten that into indexed rows with
 * a depth, then paints the rows downwards until the panel is full. Ships are named between these
 * steps by their index in that span, so the span must stay the same throughout. The working
 * vectors live in the output's FleetRoom and are refilled, which saves allocating them again; what
 * they hold from an earlier frame or row must not be read.
 */
#include "vey-client/src/play/ui/panels/fleet.hpp"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>

#include "vey-client/src/play/ui/icons.hpp"
#include "vey-client/src/play/ui/look.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/cards.hpp"
#include "vey-client/src/play/ui/panels/frame_locks.hpp"
#include "vey-client/src/play/ui/panels/room.hpp"
#include "vey-client/src/play/ui/panels/rows.hpp"
#include "vey-client/src/play/ui/shown.hpp"
#include "vey-client/src/play/ui/tactical/locks.hpp"
#include "vey-client/src/play/ui/weapons/locks.hpp"
#include "vey-client/src/play/ui/weapons/orders.hpp"
#include "vey-client/src/play/ui/weapons/state.hpp"

namespace vey_client::play::ui::panels::fleet {

namespace {

namespace proto = vey_protocol;
using proto::ShipId;

constexpr std::array<Family, 3> kFaces{Family::Rajdhani500, Family::Rajdhani600, Family::Rajdhani700};
// Picked by the movement's variant index, so the entries must keep the order of its alternatives;
// entry 0 also serves a ship with no movement.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kOrders{{
    {"■", "Its order: holding"},
    {"➝", "Its order: a path"},
    {"⟳", "Its order: an orbit"},
    {"⛓", "Its order: a formation"},
    {"⇥", "Its order: an approach, or a follow"},
}};
constexpr std::string_view kKeyTip = "Its number key: press to select it, twice to focus it";

// A pick in progress comes before the selection: a selected ship that is also a candidate gets the
// banner's colour, not white. Empty means no outline.
std::optional<Premul> outline(const std::optional<PickLook>& banner, ShipId ship, bool white) {
  if (banner && std::ranges::find(banner->candidates, Item{ui::item::Ship{ship}}) != banner->candidates.end()) {
    return banner->colour;
  }
  if (white) return palette::kWhite;
  return std::nullopt;
}

}  // namespace

// Cuts the span at the first ship of another owner, so it relies on the view listing the viewer's
// ships first; one listed later would be missed. The span borrows the view's ships, and it is
// empty when the first ship belongs to someone else.
std::span<const picture::SeenShip> own_ships(const PictureView& view) {
  const std::span<const picture::SeenShip> seen = view.seen_ships();
  const auto others = std::ranges::find_if(seen, [&](const picture::SeenShip& s) { return s.owner != view.contents().viewer; });
  return seen.first(static_cast<std::size_t>(others - seen.begin()));
}

// A ship without a formation order keeps an empty entry and becomes a root. With three ships, the
// second and third in formation on the first, the result is none, 0, 0.
void tree(std::span<const picture::SeenShip> own, const PanelsIn& in, std::vector<std::optional<std::size_t>>& leaders) {
  leaders.assign(own.size(), std::nullopt);
  for (std::size_t i = 0; i < own.size(); ++i) {
    const auto movement = shown_movement(own[i], in);
    if (!movement) continue;
    const auto* formation = std::get_if<proto::movement::Formation>(movement->first);
    if (formation == nullptr) continue;
    const auto lead = std::ranges::find_if(own, [&](const picture::SeenShip& s) { return s.ship == formation->leader; });
    // A leader that is not among the viewer's ships leaves the entry empty, so the follower is
    // listed as a root and not lost.
    if (lead != own.end()) leaders[i] = static_cast<std::size_t>(lead - own.begin());
  }
}

// Walks the tree with a stack of its own instead of recursion. Leaders none, 0, 0, 1 give the rows
// (0, 0), (1, 1), (3, 2), (2, 1): ship 3 comes right after its leader 1, before 1's sibling 2.
void tree_order(std::span<const std::optional<std::size_t>> leaders, TreeOrder& order, std::vector<bool>& done,
                TreeOrder& stack) {
  order.clear();
  done.assign(leaders.size(), false);
  const auto walk = [&](std::size_t root) {
    stack.assign(1, {root, 0});
    while (!stack.empty()) {
      const auto [index, depth] = stack.back();
      stack.pop_back();
      // Ends a loop of leaders: when two ships lead each other, the second pushes the first again,
      // and without this check the walk would never finish.
      if (done[index]) continue;
      done[index] = true;
      order.emplace_back(index, depth);
      // Held at 255 because one more would wrap to 0 in eight bits, and the ship would be drawn as
      // a root.
      const auto deeper = static_cast<std::uint8_t>(depth == 255 ? 255 : depth + 1);
      // Pushed from the last to the first, so that the follower with the lowest index is popped,
      // and listed, first.
      for (std::size_t f = leaders.size(); f-- > 0;) {
        if (leaders[f] == index) stack.emplace_back(f, deeper);
      }
    }
  };
  for (std::size_t i = 0; i < leaders.size(); ++i) {
    if (!leaders[i]) walk(i);
  }
  // Only ships whose chain of leaders never reaches a root are left by now: those in a loop and
  // those that follow one. The true roots have to go first, or a mere follower could be taken for
  // the start of a tree.
  for (std::size_t i = 0; i < leaders.size(); ++i) {
    if (!done[i]) walk(i);
  }
}

std::size_t row_icons(const picture::SeenShip& ship, const PanelsIn& in, std::span<const tactical::Threat> threats,
                      std::vector<RowIcon>& icons) {
  std::size_t count = 0;
  // The next icon, its texts emptied but their room kept.
  const auto next = [&](Premul colour, std::uint8_t face) -> RowIcon& {
    if (count == icons.size()) icons.emplace_back();
    // The reference is good only until the next call, since growing `icons` may move its elements;
    // each icon is therefore filled in completely before another is asked for.
    RowIcon& icon = icons[count++];
    icon.text.clear();
    icon.tip.clear();
    icon.colour = colour;
    icon.face = face;
    return icon;
  };
  const auto movement = shown_movement(ship, in);
  const auto& [glyph, tip] = kOrders[movement ? movement->first->index() : 0];
  RowIcon& order = next(palette::kText, 0);
  order.text.assign(glyph);
  order.tip.assign(tip);
  const proto::ShipClass* ship_class = in.view.contents().classes.find(ship.class_id);
  // Blocked is tested before engaged, so a laser that is both shows amber. A ship of unknown class
  // gets neither a laser nor a missile icon.
  if (ship_class != nullptr && ship_class->laser) {
    const auto state = weapons::state::laser_state(in.ui, ship, in.view, in.time);
    Premul colour = palette::kMuted;
    if (state && std::holds_alternative<weapons::state::laser::BlockedByHeading>(state->second)) {
      colour = palette::kAmber;
    } else if (weapons::engaged(in.ui, Weapon::Lasers, ship.ship, in.view)) {
      colour = palette::kWhite;
    }
    RowIcon& lasers = next(colour, 0);
    lasers.text.assign("✶");
    lasers.tip.assign("Lasers: white while engaged, yellow while its heading blocks them");
  }
  if (ship_class != nullptr && ship_class->launcher) {
    const bool engaged = weapons::engaged(in.ui, Weapon::Missiles, ship.ship, in.view).has_value();
    RowIcon& missiles = next(engaged ? palette::kWhite : palette::kMuted, 0);
    missiles.text.assign("⇡");
    const picture::HeldShip* held = in.view.contents().ships.held(ship.ship);
    // The number is added only when the magazine is known; otherwise the arrow stands alone, which
    // is not the same as a count of 0.
    if (held != nullptr && held->magazine) fmt::format_to(std::back_inserter(missiles.text), FMT_COMPILE("{}"), held->magazine->magazine.count);
    missiles.tip.assign("Missiles left: white while engaged");
  }
  // Stays 0 when the class is unknown or is not of the ship kind, and the tip then reads "of its
  // 0".
  std::uint16_t capacity = 0;
  if (ship_class != nullptr) {
    if (const auto* kind = std::get_if<proto::class_kind::Ship>(&ship_class->kind)) capacity = kind->locks.max_locks.value();
  }
  RowIcon& locks = next(palette::kMuted, 0);
  fmt::format_to(std::back_inserter(locks.text), FMT_COMPILE("◎{}"), weapons::locks_count(ship.ship, in.view));
  fmt::format_to(std::back_inserter(locks.tip), FMT_COMPILE("Locks it holds or is making, of its {}"), capacity);
  for (const tactical::Threat& threat : threats) {
    if (threat.ship != ship.ship) continue;
    RowIcon& warning = next(palette::kAlarm, 1);
    fmt::format_to(std::back_inserter(warning.text), FMT_COMPILE("⚠{}/{}"), threat.made, threat.total);
    fmt::format_to(std::back_inserter(warning.tip), FMT_COMPILE("Enemy locks on it: {} made, of {}"), threat.made, threat.total);
  }
  // Icons past this count may still hold the texts of a longer row: after a row of five, a row of
  // three leaves two old ones at the end, so callers must stop at the count.
  return count;
}

// Must agree with the steps `show` takes, or rows are cut off or space is left over. Three own
// ships and two teammates need 132 + 37 + 44 + 17 = 230 points; a screen 400 high allows only 150.
float height(std::size_t own, std::size_t teammates, Rect screen) {
  float rows = static_cast<float>(own) * kOwnRow + kHeadingStep + 20;
  if (teammates > 0) rows += static_cast<float>(teammates) * kTeammateRow + kHeadingStep;
  // The cap goes below zero on a window under 250 points high: such a panel has no height at all.
  return std::max(0.0f, std::min(rows, screen.max.y - screen.min.y - kFreeBelow));
}

void show(const Pen& pen, const PanelsIn& in, const std::optional<PickLook>& banner, PanelsOut& out) {
  FleetRoom& room = out.room().fleet;
  const std::span<const picture::SeenShip> own = own_ships(in.view);
  std::vector<picture::SeenShip>& mates = room.mates;
  mates.clear();
  const picture::Contents& contents = in.view.contents();
  if (const auto team = in.view.team()) {
    for (const picture::SeenShip& ship : in.view.seen_ships()) {
      // Ships without an owner are left out, and so are the viewer's, which already have rows in
      // the tree.
      if (ship.team == *team && ship.owner && *ship.owner != contents.viewer) mates.push_back(ship);
    }
  }
  const float h = height(own.size(), mates.size(), pen.screen);
  // Returning here also keeps the panel out of the solid and see-through lists, so nothing is
  // registered where nothing is drawn.
  if (!(h > 0.0f)) return;
  const Rect panel{{pen.screen.min.x + 10, pen.screen.min.y + 10},
                   {pen.screen.min.x + 10 + kWidth, pen.screen.min.y + 10 + h}};
  look::paint_panel_on(pen.painter(), pen.layer, panel, palette::kPanelFill);
  // A row may start inside the panel and end below it; this pen cuts it at the edge, while the
  // checks on `line` stop rows that would start outside.
  const Pen inside = pen.clipped(panel);
  const float x0 = panel.min.x;
  const float x1 = panel.max.x;
  float line = panel.min.y + 10;
  if (panel.max.y > line) {
    (void)inside.heading("Fleet", palette::kMuted, {x0 + 10, line});
    line += kHeadingStep;
  }

  tree(own, in, room.leaders);
  // The threats on the viewer's ships are the same for every row of the frame.
  const std::span<const tactical::Threat> threats = frame_locks(in, out).threats;
  in.ui.group(in.view, room.group_room, room.group);
  const std::vector<proto::ShipId>& group = room.group;
  // Every row asks for its ship's followers among the own ships: their formations are read once.
  in.ui.formations_among(own, room.group_room);
  // Needs the leaders that `tree` has just written, and fills `room.order`, which the rows below
  // follow.
  tree_order(room.leaders, room.order, room.done, room.stack);
  KeptText& text = out.text();
  for (const auto& [index, depth] : room.order) {
    if (!(panel.max.y > line)) break;
    const picture::SeenShip& ship = own[index];
    // Each level of the tree moves the row's left edge by 16 points, so a follower's follower
    // starts 32 further in; the right edge stays put.
    const float left = x0 + 10 + 16.0f * depth;
    const Rect row{{left, line}, {x1 - 10, line + kOwnRow}};
    const float line1 = line + 15;
    const float line2 = line + 35;
    // A group of one gets no tint; it takes at least two ships.
    if (group.size() > 1 && std::ranges::find(group, ship.ship) != group.end()) {
      inside.painter().rect_fill(inside.layer, row, 0.0f, kGroupFill);
    }
    inside.row(row, outline(banner, ship.ship, in.ui.selection.ship == ship.ship));
    float cx = left + 6;
    if (depth > 0) {
      inside.painter().line(inside.layer, {left, line}, {left, line + kOwnRow}, pass::Stroke{1.0f, palette::kTeam});
      inside.painter().line(inside.layer, {left, line1}, {left + 7, line1}, pass::Stroke{1.0f, palette::kTeam});
      cx += 7;
    }
    std::string_view key;
    // The key follows the ship's index and not its place in the tree, so it stays the same when
    // formations change. The limit keeps index + 1 within eight bits: 254 gives 255, while 255
    // would wrap to 0.
    if (index < 255) {
      if (const auto label = in.bindings.label_view(keys::Command::select_ship(static_cast<std::uint8_t>(index + 1)))) {
        key = text.keep(*label);
      }
    }
    const Rect key_rect = inside.say(Anchor::kLeft, key, {Family::PlexMono400, 11.0f}, palette::kMuted, {cx, line1});
    inside.tip(out, key_rect, kKeyTip);
    const proto::ShipClass* ship_class = contents.classes.find(ship.class_id);
    // With an unknown class the icon's space stays empty, and the name keeps its fixed distance of
    // 68 points, so the columns still line up.
    if (ship_class != nullptr) {
      const Rect box{{cx + 20, line + 4}, {cx + 60, line + 26}};
      const ClassIcon icon = ClassIcon::of(ship_class->asset, in.view.tables(), in.settings.loaded_hull_marks);
      icon.row(box, room.outline, room.turned);
      if (!room.outline.empty()) {
        inside.painter().polyline(inside.layer, room.outline, true, pass::Stroke{1.2f, depth == 0 ? palette::kOwn : palette::kTeam});
      }
      inside.tip(out, box, ship_class->name.text());
    }
    // The row's seen ship names it, as the picture would: no look-up of it again.
    const std::string_view name = text.format(FMT_COMPILE("{}"), NumberedName{contents.classes, ship.class_id, ship.number});
    const Rect name_rect = inside.say(Anchor::kLeft, name, {Family::Rajdhani600, 13.0f}, palette::kText,
                                      {cx + 68, line1});
    in.ui.followers_in(ship.ship, room.group_room, room.followers);
    const std::size_t followers = room.followers.size();
    std::string_view leads;
    if (followers > 0) {
      leads = text.format(FMT_COMPILE("{} leads {}"), "◆", followers);
      const Rect r = inside.say(Anchor::kLeft, leads, {Family::Rajdhani600, 11.0f}, palette::kTeam,
                                {name_rect.max.x + 6, line1});
      inside.tip(out, r, text.format(FMT_COMPILE("Leads a formation of {}. Select it and hold Shift to command them all."), followers));
    }
    const Rect bars{{row.max.x - 76, line + 11}, {row.max.x - 6, line + 19}};
    const auto [shield, hull] = cards::shares(ship.ship, in);
    look::health(inside.painter(), inside.layer, bars, shield, hull);
    inside.tip(out, bars, "Shield (top) and hull (bottom), a segment each tenth");
    float right = row.max.x - 6;
    const std::size_t icons = row_icons(ship, in, threats, room.icons);
    // Drawn from the last to the first, since an icon's width is known only once it is written.
    // From a right edge of 300, a last icon 30 wide starts at 270 and the one before it ends at
    // 262. What is left in `right` then limits the order's words.
    for (std::size_t i = icons; i-- > 0;) {
      const RowIcon& icon = room.icons[i];
      const Rect r = inside.say(Anchor::kRight, icon.text, {kFaces[std::min<std::size_t>(icon.face, 2)], 12.0f},
                                icon.colour, {right, line2});
      inside.tip(out, r, icon.tip);
      right = r.min.x - 8;
    }
    // What the ship is doing ends before its icons: a long order is cut there, not written over them.
    const std::string_view doing_text = doing(ship, in, text).value_or(std::string_view());
    (void)inside.clipped(Rect{row.min, {right, row.max.y}})
        .say(Anchor::kLeft, doing_text, {Family::Rajdhani500, 12.0f}, palette::kMuted, {cx + 68, line2});
    // The same row as one line of text, with two spaces for each level: a follower with key 2,
    // name N and doing D reads "  2 N · D".
    text.open();
    for (std::uint8_t d = 0; d < depth; ++d) text.add("  ");
    text.add_format(FMT_COMPILE("{} {}"), key, name);
    if (!leads.empty()) text.add_format(FMT_COMPILE(" {}"), leads);
    text.add_format(FMT_COMPILE(" · {}"), doing_text);
    out.kept_row(text.close(), row);
    row_clicks(inside, in, banner, Item{ui::item::Ship{ship.ship}}, row, Act{act::SelectOwn{ship.ship}}, out.acts);
    line += kOwnRow;
  }

  // Teammates get only the height the viewer's own rows have left, so on a low screen this part
  // may be cut short or missing, heading included.
  if (!mates.empty() && panel.max.y > line) {
    const Rect heading = inside.heading("Teammates", palette::kMuted, {x0 + 10, line});
    out.row("Teammates", heading);
    line += kHeadingStep;
    for (const picture::SeenShip& ship : mates) {
      if (!(panel.max.y > line)) break;
      const Rect row{{x0 + 10, line}, {x1 - 10, line + kTeammateRow}};
      const float middle = line + kTeammateRow / 2;
      const Item item{ui::item::Ship{ship.ship}};
      // Compared with the selected item, whereas the own rows above compare with the selected
      // ship.
      inside.row(row, outline(banner, ship.ship, in.ui.selection.item == item));
      const std::string_view name = text.format(FMT_COMPILE("{}"), NumberedName{contents.classes, ship.class_id, ship.number});
      const std::string_view owner = owner_name(ship.owner, in.view);
      const std::string_view spaced = text.format(FMT_COMPILE("  {}"), owner);
      // Both runs are written in one call so that the owner follows the name whatever its width;
      // the two leading spaces are the gap between them.
      const std::array<TextRun, 2> runs{TextRun{name, {Family::Rajdhani600, 13.0f, palette::kTeam, 0.0f}},
                                        TextRun{spaced, {Family::Rajdhani500, 12.0f, palette::kMuted, 0.0f}}};
      (void)inside.write(Anchor::kLeft, runs, {x0 + 16, middle});
      const Rect bars{{x1 - 106, middle - 3}, {x1 - 16, middle + 3}};
      const auto [shield, hull] = cards::shares(ship.ship, in);
      look::two_bars(inside.painter(), inside.layer, bars, 2.0f, {shield, palette::kShield}, {hull, palette::kText});
      inside.tip(out, bars, "Shield (top) and hull (bottom)");
      out.kept_row(text.format(FMT_COMPILE("{} · {}"), name, owner), row);
      row_clicks(inside, in, banner, item, row, Act{act::SelectItem{item}}, out.acts);
      line += kTeammateRow;
    }
  }
  out.solid.push_back(panel);
  out.see_through("fleet", panel);
}

}  // namespace vey_client::play::ui::panels::fleet
