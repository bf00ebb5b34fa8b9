/*
 * Draws the selected ship's panel from the top of its left column down, then hands the middle
 * column to `orders` and the right one to `grid`. `layout` derives all the rectangles from the
 * screen alone, so the panel keeps its place whatever is selected. Texts are formatted into the
 * text room of `out`, while lists of ships go into the shared `DeckRoom`, which later calls fill
 * again. Each text painted is also reported as a row, and the deck's rectangle is reported at the
 * end with or without a ship.
 */
#include "vey-client/src/play/ui/panels/deck.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "vey-client/src/play/ui/figures.hpp"
#include "vey-client/src/play/ui/look.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/arms.hpp"
#include "vey-client/src/play/ui/panels/frame_locks.hpp"
#include "vey-client/src/play/ui/panels/room.hpp"
#include "vey-client/src/play/ui/seen.hpp"
#include "vey-client/src/play/ui/shown.hpp"

namespace vey_client::play::ui::panels::deck {

namespace {

namespace proto = vey_protocol;

constexpr Font kNumbersFont{Family::PlexMono400, 12.0f};
constexpr Font kLineFont{Family::Rajdhani500, 13.0f};

// The smallest rectangle holding both; it joins the name and the class into one row.
Rect hull_of(Rect a, Rect b) {
  return Rect{{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y)}, {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y)}};
}

// The ship's (shield, maximum shield, hull, maximum hull), when its class and health are known.
std::optional<std::array<std::uint32_t, 4>> strength(const picture::SeenShip& ship, const PanelsIn& in) {
  const proto::ShipClass* ship_class = in.view.contents().classes.find(ship.class_id);
  if (ship_class == nullptr || ship.health == nullptr) return std::nullopt;
  proto::Strength max{0, 0};
  if (const auto* kind = std::get_if<proto::class_kind::Ship>(&ship_class->kind)) {
    max = kind->strength;
  } else if (const auto* running = std::get_if<proto::match_status::Running>(&in.view.contents().status)) {
    max = running->stations[ship.team];
  } else {
    return std::nullopt;
  }
  // The shield is worked out for the present tick from its regeneration rate, while the hull is
  // taken as stored and limited to its maximum.
  const std::uint32_t shield = ship.health->shield_at(in.time.tick, max.shield, ship_class->shield_regen_per_s.get());
  return std::array{shield, max.shield, std::min(ship.health->strength.hull, max.hull), max.hull};
}

// A maximum of 0 gives an empty bar instead of a division by zero; 150 of 200 gives 0.75.
float share(std::uint32_t value, std::uint32_t max) {
  return max == 0 ? 0.0f : static_cast<float>(value) / static_cast<float>(max);
}

}  // namespace

// On a 1920 by 1080 screen the deck spans x 460 to 1460 and y 917 to 1070, and the inner width is
// 972. The 362 is the grid's 330 plus two gaps of 16, so the left and middle columns get (972 -
// 362) / 2 = 305 each. Below a screen width of 1020 the deck narrows, and those two columns take
// all of the loss.
Layout layout(Rect screen) {
  const float width = std::min(screen.max.x - screen.min.x - 20, 1000.0f);
  const float centre = (screen.min.x + screen.max.x) / 2;
  const Rect deck{{centre - width / 2, screen.max.y - 10 - kHeight}, {centre + width / 2, screen.max.y - 10}};
  const Rect inner{{deck.min.x + 14, deck.min.y + 12}, {deck.max.x - 14, deck.max.y - 12}};
  const float column = (inner.max.x - inner.min.x - 362) / 2;
  const float l = inner.min.x;
  return Layout{deck,
                inner,
                column,
                Rect{{l, inner.min.y}, {l + column, inner.max.y}},
                Rect{{l + column + 16, inner.min.y}, {l + 2 * column + 16, inner.max.y}},
                Rect{{inner.max.x - 330, inner.min.y}, {inner.max.x, inner.max.y}}};
}

std::string_view numbers(const Pen& pen, std::span<const std::pair<std::string_view, std::string_view>> values,
                         PanelsOut& out, float x, float y) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Each text starts where the one before it ended, so `x` runs along the line. The separator
    // gets no tip of its own.
    if (i > 0) x = pen.say(Anchor::kLeft, " · ", kNumbersFont, palette::kMuted, {x, y}).max.x;
    const Rect r = pen.say(Anchor::kLeft, values[i].first, kNumbersFont, palette::kText, {x, y});
    pen.tip(out, r, values[i].second);
    x = r.max.x;
  }
  // Written after the tips, which keep their texts in the same room.
  KeptText& text = out.text();
  // The text is built piece by piece between `open` and `close`, so nothing else should be put
  // into this room until it is closed.
  text.open();
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text.add(" · ");
    text.add(values[i].first);
  }
  return text.close();
}

Rect show(const Pen& pen, const PanelsIn& in, PanelsOut& out) {
  const Layout at = layout(pen.screen);
  look::paint_panel_on(pen.painter(), pen.layer, at.deck, palette::kPanelFill);
  const picture::Contents& contents = in.view.contents();
  const float l = at.inner.min.x;
  const float t = at.inner.min.y;
  // Empty when nothing is selected and also when the viewer no longer sees the selected ship; both
  // lead to the respawn branch.
  const auto ship = in.ui.selection.ship ? contents.ships.seen(*in.ui.selection.ship, contents.viewer) : std::nullopt;
  if (!ship) {
    const auto me = contents.lobby.find(contents.viewer);
    if (me != contents.lobby.end()) {
      if (const auto* respawning = std::get_if<proto::seat::Respawning>(&me->second.seat)) {
        // Rounded up, so 2.1 s left reads 3 and the count does not show 0 while time remains.
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(figures::until(respawning->until, in.time)).count();
        const std::string text = fmt::format("Respawning in {} s", seconds);
        out.row(text, pen.say(Anchor::kLeft, text, {Family::Rajdhani600, 20.0f}, palette::kText,
                                        {l, (at.inner.min.y + at.inner.max.y) / 2}));
      }
    }
  } else {
    // Clipped to the left column, so a long name or line cannot run into the orders.
    const Pen left = pen.clipped(at.left);
    const float right = at.left.max.x;
    const proto::ShipClass* ship_class = contents.classes.find(ship->class_id);
    KeptText& text = out.text();
    DeckRoom& room = out.room().deck;
    const std::string_view name = text.keep(ship_name(in.view, ship->ship));
    const std::string_view class_name = ship_class != nullptr ? ship_class->name.text() : std::string_view();
    const Rect name_rect = left.say(Anchor::kLeft, name, {Family::Rajdhani700, 20.0f}, palette::kText, {l, t + 13});
    const Rect class_rect = left.say(Anchor::kLeft, class_name, {Family::Rajdhani500, 13.0f}, palette::kMuted,
                                     {name_rect.max.x + 8, t + 13});
    // One row for both texts. With an unknown class the second part is empty.
    out.kept_row(text.format(FMT_COMPILE("{} {}"), name, class_name), hull_of(name_rect, class_rect));

    const auto pose = in.view.drawn(ship->ship, in.drawn_origin, in.time);
    // The length of the velocity in all three axes, so climbing counts too: (3, 4, 0) gives 5.
    const float speed =
        pose ? std::sqrt(pose->velocity.x * pose->velocity.x + pose->velocity.y * pose->velocity.y +
                         pose->velocity.z * pose->velocity.z)
             : 0.0f;
    // Stays in place when the ship has no drawn pose or its place cannot be moved by the origin.
    std::string_view altitude = "alt ?";
    const auto station = home(in.view);
    if (pose) {
      if (const auto placed = in.drawn_origin.moved(pose->place)) {
        // Heights are held in units of 1/128 m. A ship at y 2560 with the home station at 1280
        // reads (2560 - 1280) / 128 = "alt 10 m"; without a home station the height is measured
        // from 0.
        const double base = station ? static_cast<double>(station->position.y) : 0.0;
        altitude = text.format(FMT_COMPILE("alt {:.0f} m"), (static_cast<double>(placed->y) - base) / 128.0);
      }
    }
    const std::array<std::pair<std::string_view, std::string_view>, 2> motion{
        {{text.format(FMT_COMPILE("{:.0f} m/s"), speed), "Speed"}, {altitude, "Altitude: height above your station"}}};
    // The row's rectangle spans the whole column, not only the width of the numbers.
    out.row(numbers(left, motion, out, l, t + 35), Rect{{l, t + 26}, {right, t + 44}});

    const auto values = strength(*ship, in);
    const Rect bars{{l, t + 44}, {right, t + 56}};
    // Unknown strength draws both bars empty, and the line below then shows "?" in place of
    // numbers.
    look::health(left.painter(), left.layer, bars, values ? share((*values)[0], (*values)[1]) : 0.0f,
                 values ? share((*values)[2], (*values)[3]) : 0.0f);
    left.tip(out, bars, "Shield (top) and hull (bottom), a segment each tenth");
    const std::array<std::pair<std::string_view, std::string_view>, 2> health{{
        {values ? text.format(FMT_COMPILE("shd {}/{}"), (*values)[0], (*values)[1]) : std::string_view("shd ?"),
         "Shield, of its full strength"},
        {values ? text.format(FMT_COMPILE("hul {}/{}"), (*values)[2], (*values)[3]) : std::string_view("hul ?"),
         "Hull, of its full strength"},
    }};
    out.row(numbers(left, health, out, l, t + 65), Rect{{l, t + 56}, {right, t + 74}});

    float y = t + 83;
    // This line is present only while there are locks to tell of, and it pushes the rest down by
    // 18. The active target is then at t + 101 instead of t + 83, and the formation line at t +
    // 119, still within the inner height of 129.
    if (const auto locks = arms::locks_on_line(ship->ship, in, frame_locks(in, out).enemy, room.arms, text)) {
      out.kept_row(*locks, left.say(Anchor::kLeft, *locks, kLineFont, palette::kAlarm, {l, y}));
      y += 18;
    }
    const auto [active, shown] = arms::active_line(ship->ship, in, room.arms, text);
    out.kept_row(active, left.say(Anchor::kLeft, active, kLineFont, shown ? palette::kWhite : palette::kMuted, {l, y}));
    // Fills `room.followers`, with `group_room` as working space; a ship without followers gets no
    // formation line.
    in.ui.followers(ship->ship, in.view, room.arms.group_room, room.followers);
    if (!room.followers.empty()) {
      in.ui.group(in.view, room.arms.group_room, room.arms.group);
      const std::size_t group = room.arms.group.size();
      // A group of more than one means that commands now reach the formation. A group of one names
      // the followers and tells how to command them.
      const std::string_view line =
          group > 1 ? text.format(FMT_COMPILE("commanding the formation of {}"), group)
                    : text.format(FMT_COMPILE("leads {} · hold Shift to command the formation"), room.followers.size());
      out.kept_row(line, left.say(Anchor::kLeft, line, kLineFont, palette::kTeam, {l, y + 18}));
    }
    // From here on the lists in `room` must not be relied upon: `grid` fills the group and the
    // followers anew.
    orders(pen.clipped(at.middle), in, at, *ship, out);
    grid(pen, in, at, *ship, out);
  }
  out.solid.push_back(at.deck);
  out.see_through("deck", at.deck);
  return at.deck;
}

}  // namespace vey_client::play::ui::panels::deck
