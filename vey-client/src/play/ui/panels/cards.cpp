/*
 * Draws a centred row of cards, one for each lock the selected ship holds or is making, and queues
 * acts for the clicks on them. `show` gathers the locks, places the row under the panel above it
 * and calls `paint_card` for each; that draws the rings, class icon, name, distance or countdown,
 * and weapon marks, then returns the card's text for the kept row. Both use the scratch vectors of
 * the frame's `CardsRoom`, where each ring and icon overwrites the same points, so every shape
 * must be painted before the next is built.
 */
#include "vey-client/src/play/ui/panels/cards.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vey-client/src/play/ui/figures.hpp"
#include "vey-client/src/play/ui/icons.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/room.hpp"
#include "vey-client/src/play/ui/shown.hpp"
#include "vey-client/src/play/ui/weapons/locks.hpp"
#include "vey-client/src/play/ui/weapons/orders.hpp"
#include "vey-client/src/play/ui/weapons/state.hpp"

namespace vey_client::play::ui::panels::cards {

namespace {

namespace proto = vey_protocol;
using proto::ShipId;

constexpr Font kNameFont{Family::Rajdhani600, 12.0f};
constexpr Font kSecondFont{Family::PlexMono400, 10.0f};
constexpr pass::TextStyle kWeaponsStyle{Family::Rajdhani600, 11.0f, palette::kWhite, 0.66f};
constexpr Font kCrossFont{Family::Rajdhani500, 11.0f};
constexpr std::string_view kCross = "✕";

// Looks the ship up as the viewer sees it; an empty result leaves a card with blank rings and no
// icon.
std::optional<picture::SeenShip> seen(ShipId ship, const PanelsIn& in) {
  const picture::Contents& contents = in.view.contents();
  return contents.ships.seen(ship, contents.viewer);
}

// Holds a share to one turn. A NaN passes through `std::clamp` unchanged and is dealt with in
// `arc`.
float ring_share(float share) { return std::clamp(share, 0.0f, 1.0f); }

void ring(const Pen& pen, Vec2 centre, float radius, float width, float share, Premul colour,
          std::vector<Vec2>& points) {
  arc(centre, radius, ring_share(share), points);
  // `arc` leaves the list empty for a share of zero, and then there is no line to draw.
  if (points.size() >= 2) pen.painter().polyline(pen.layer, points, false, pass::Stroke{width, colour});
}

// The distance between the two ships as drawn at the render time, or "?".
std::string distance(ShipId from, ShipId to, const PanelsIn& in) {
  // Both places are taken against the same origin and time, so their difference is the true offset
  // between the ships as drawn.
  const auto a = in.view.drawn(from, in.drawn_origin, in.time);
  const auto b = in.view.drawn(to, in.drawn_origin, in.time);
  if (!a || !b) return "?";
  const float dx = a->place.x - b->place.x;
  const float dy = a->place.y - b->place.y;
  const float dz = a->place.z - b->place.z;
  return figures::distance_words(std::sqrt(dx * dx + dy * dy + dz * dz));
}

}  // namespace

void arc(Vec2 centre, float radius, float share, std::vector<Vec2>& points) {
  // A full turn has 64 segments and a part turn its portion rounded up: a share of 0.25 gives 16
  // segments and 17 points, and 0.01 still gives one segment. NaN and negative shares become zero,
  // because converting them to an unsigned integer would be undefined.
  const double segments = std::ceil(static_cast<double>(share) * 64.0);
  const auto n = static_cast<std::uint32_t>(std::clamp(std::isnan(segments) ? 0.0 : segments, 0.0, 65535.0));
  points.clear();
  if (n == 0) return;
  points.reserve(n + 1);
  // The bound is inclusive: n segments need n + 1 points, and the last one lands on the share
  // itself, not on a multiple of 1/64.
  for (std::uint32_t i = 0; i <= n; ++i) {
    const float angle = static_cast<float>(i) * share / static_cast<float>(n) * 2.0f * std::numbers::pi_v<float>;
    // Sine for x and negated cosine for y start the arc at the top and run it clockwise on a
    // screen whose y grows downwards.
    points.push_back(Vec2{centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)});
  }
}

// Gives the shield first and the hull second. An unseen ship, absent health or a missing class row
// gives two zeros, which draw as unlit rings.
std::pair<float, float> shares(ShipId target, const PanelsIn& in) {
  const auto ship = seen(target, in);
  if (!ship || ship->health == nullptr) return {0.0f, 0.0f};
  const proto::ShipClass* ship_class = in.view.contents().classes.find(ship->class_id);
  if (ship_class == nullptr) return {0.0f, 0.0f};
  // The maximum comes from the class for a ship, and for other kinds from the running match's
  // strength for the team. Outside a running match the latter stays zero, and so do both shares.
  proto::Strength max{0, 0};
  if (const auto* kind = std::get_if<proto::class_kind::Ship>(&ship_class->kind)) {
    max = kind->strength;
  } else if (const auto* running = std::get_if<proto::match_status::Running>(&in.view.contents().status)) {
    max = running->stations[ship->team];
  }
  const proto::Health& health = *ship->health;
  // A zero maximum is handled apart to avoid dividing by zero. Health above the maximum is cut to
  // it first, so 300 of 400 gives 0.75 and 500 of 400 gives 1.
  const float hull = max.hull == 0 ? 0.0f
                                   : static_cast<float>(std::min(health.strength.hull, max.hull)) /
                                         static_cast<float>(max.hull);
  // The shield is worked out for the render tick from the class's regeneration rate, not read as a
  // stored figure like the hull.
  const float shield = max.shield == 0 ? 0.0f
                                       : static_cast<float>(health.shield_at(in.time.tick, max.shield,
                                                                             ship_class->shield_regen_per_s.get())) /
                                             static_cast<float>(max.shield);
  return {ring_share(shield), ring_share(hull)};
}

std::string_view paint_card(const Pen& pen, const PanelsIn& in, ShipId selected, const picture::SeenLock& lock,
                       std::optional<ShipId> active, float x0, float u, PanelsOut& out) {
  const Rect card{{x0, u}, {x0 + kWidth, u + kHeight}};
  // `active` may be empty, which equals no target, so no card is then marked.
  const bool is_active = active == lock.target;
  pen.painter().rect_fill(pen.layer, card, 0.0f, palette::kPanelFill);
  if (is_active) {
    pen.painter().rect_stroke(pen.layer, card, 0.0f, pass::Stroke{1.0f, palette::kWhite});
    // A second outline one point further in makes the active card's frame twice as thick without
    // changing its outer size.
    pen.painter().rect_stroke(pen.layer, Rect{{x0 + 1, u + 1}, {x0 + kWidth - 1, u + kHeight - 1}}, 0.0f,
                              pass::Stroke{1.0f, palette::kWhite});
  } else {
    pen.painter().rect_stroke(pen.layer, card, 0.0f, pass::Stroke{1.0f, palette::kOutline});
  }
  // Content is drawn through a pen clipped to 80 points, so a long name is cut at the card's side.
  // The rings centre on x0 + 42, the middle of that strip.
  const Pen inside = pen.clipped(Rect{{x0 + 2, u}, {x0 + 82, u + kHeight}});
  const Vec2 centre{x0 + 42, u + 32};

  CardsRoom& room = out.room().cards;
  KeptText& text = out.text();
  const auto [shield, hull] = shares(lock.target, in);
  // The full unlit circle goes down first, so the part the coloured arc leaves open still shows as
  // an empty track.
  inside.painter().circle_stroke(inside.layer, centre, 23, pass::Stroke{2.0f, palette::kUnlit});
  ring(inside, centre, 23, 2.0f, shield, palette::kShield, room.points);
  inside.painter().circle_stroke(inside.layer, centre, 19, pass::Stroke{2.0f, palette::kUnlit});
  ring(inside, centre, 19, 2.0f, hull, palette::kText, room.points);

  const bool made = weapons::made(lock.state);
  if (made) {
    inside.painter().circle_stroke(inside.layer, centre, 27, pass::Stroke{1.2f, palette::kAlarm});
  } else {
    // `std::get` throws on any other alternative, so this branch relies on `weapons::made` being
    // false only for a lock in the making.
    const auto made_at = std::get<proto::lock_state::Making>(lock.state).tick;
    const float left = std::chrono::duration<float>(figures::until(made_at, in.time)).count();
    // The whole duration is measured as if standing at the tick the lock began. For a lock begun
    // at tick 100 and due at 200, tick 175 leaves a quarter, so the ring stands at 0.75. A zero
    // duration counts as complete, which avoids dividing by zero.
    const float whole = std::chrono::duration<float>(figures::until(made_at, {lock.since, 0.0f})).count();
    const float share = whole == 0.0f ? 1.0f : std::clamp(1.0f - left / whole, 0.0f, 1.0f);
    ring(inside, centre, 27, 1.5f, share, palette::kAlarm, room.points);
  }

  const auto target = seen(lock.target, in);
  const proto::ShipClass* target_class = target ? in.view.contents().classes.find(target->class_id) : nullptr;
  if (target_class != nullptr) {
    const ClassIcon icon = ClassIcon::of(target_class->asset, in.view.tables(), in.settings.loaded_hull_marks);
    // The icon's outline replaces the ring's points in the shared list; `turned` is a second list
    // for the call to work in.
    icon.row(Rect{{centre.x - 20, centre.y - 11}, {centre.x + 20, centre.y + 11}}, room.points, room.turned);
    if (!room.points.empty()) inside.painter().polyline(inside.layer, room.points, true, pass::Stroke{1.2f, palette::kAlarm});
  }
  // The hover area is a 56-point square around the centre, enough to take in the outermost ring of
  // radius 27.
  inside.tip(out, Rect{{centre.x - 28, u + 4}, {centre.x + 28, u + 60}},
             text.format("Outer ring: shield. Inner ring: hull. Red ring: the lock, whole once made. In the middle: "
                         "its class, {}.",
                         target_class != nullptr ? target_class->name.text() : std::string_view("?")));

  // Kept in the frame's text room because the name is needed again for the returned line.
  const std::string_view name = text.keep(ship_name(in.view, lock.target));
  (void)inside.say(Anchor::kCentre, name, kNameFont, palette::kText, {centre.x, u + 67.5f});

  // Holds the distance once the lock is made and the countdown before that, both in the same place
  // but with different tips.
  std::string_view second;
  if (made) {
    second = text.keep(distance(selected, lock.target, in));
    const Rect r = inside.say(Anchor::kCentre, second, kSecondFont, palette::kMuted, {centre.x, u + 81.5f});
    inside.tip(out, r, text.format("Distance from {}", ship_name(in.view, selected)));
  } else {
    second = text.keep(
        weapons::state::seconds_words(figures::until(std::get<proto::lock_state::Making>(lock.state).tick, in.time)));
    const Rect r = inside.say(Anchor::kCentre, second, kSecondFont, palette::kMuted, {centre.x, u + 81.5f});
    inside.tip(out, r, "Seconds until the lock is made");
  }

  text.open();
  // Puts a space before each word but the first. An active target under both weapons reads "◆ LAS
  // MSL".
  const auto word = [&](std::string_view w) {
    if (!text.written().empty()) text.add(" ");
    text.add(w);
  };
  if (is_active) word("◆");
  // A ship with nothing engaged gives an empty optional, which is unequal to any target, so the
  // mark is left out.
  if (weapons::engaged(in.ui, Weapon::Lasers, selected, in.view) == lock.target) word("LAS");
  if (weapons::engaged(in.ui, Weapon::Missiles, selected, in.view) == lock.target) word("MSL");
  const std::string_view weapons_line = text.close();
  // With no mark there is nothing to draw and no hover area to claim.
  if (!weapons_line.empty()) {
    const TextRun run{weapons_line, kWeaponsStyle};
    const Rect r = inside.write(Anchor::kCentre, {&run, 1}, {centre.x, u + 95});
    inside.tip(out, r, "◆ the active target · LAS lasers engaged on it · MSL missiles engaged on it");
  }

  // The corner's cross and the clicks, only while the pointer is over the card.
  if (pen.pointed(card)) {
    const pass::TextRun cross_run{kCross, pass::TextStyle{kCrossFont.family, kCrossFont.size, palette::kMuted, 0.0f}};
    // The cross is measured before its colour is chosen: the colour depends on whether the pointer
    // is on it, and that needs its rectangle. The muted run serves only for the measuring.
    const Vec2 size = pen.context->lay_out({&cross_run, 1}, std::nullopt).size;
    const Rect glyph{{x0 + 79 - size.x, u + 2}, {x0 + 79, u + 2 + size.y}};
    const bool on_cross = pen.pointed(glyph);
    const pass::TextRun shown{kCross, pass::TextStyle{kCrossFont.family, kCrossFont.size, on_cross ? palette::kAlarm : palette::kMuted, 0.0f}};
    (void)inside.write_measured(Anchor::kTopRight, {&shown, 1}, {x0 + 79, u + 2}, size);
    inside.tip(out, glyph, "Unlock it");
    const Item item{ui::item::Ship{lock.target}};
    // The cross takes the click for itself, so unlocking a target does not also make it active.
    if (on_cross) {
      if (pen.clicked) out.acts.emplace_back(Act{act::UnlockTarget{lock.target, 0}});
    } else {
      if (pen.clicked) out.acts.emplace_back(Act{act::MakeActive{lock.target}});
      // The three tests are independent, so a frame reporting both a click and a double click
      // queues both acts, making the target active before following it.
      if (pen.double_clicked) out.acts.emplace_back(Act{act::FollowItem{item}});
      if (pen.secondary_clicked) out.acts.emplace_back(panel_act::OpenRadial{item, *pen.pointer});
    }
  }

  text.open();
  text.add(name);
  // Empty pieces are skipped, so a card without weapon marks does not end in a loose separator.
  for (const std::string_view piece : {second, weapons_line}) {
    if (!piece.empty()) text.add_format(" · {}", piece);
  }
  return text.close();
}

std::optional<Rect> show(const Pen& pen, const PanelsIn& in, Rect top, PanelsOut& out) {
  if (!in.ui.selection.ship) return std::nullopt;
  const ShipId selected = *in.ui.selection.ship;
  std::vector<picture::SeenLock>& locks = out.room().cards.locks;
  // The locks live in the same room that `paint_card` draws with, and it receives them by
  // reference. It must not refill this list while the loop below runs.
  weapons::locks_of(selected, in.view, locks);
  if (locks.empty()) return std::nullopt;
  // Looked up once for the row, so all cards are compared with the same target.
  const auto active = weapons::active_target(in.ui, selected, in.view);
  const float u = top.max.y + 14;
  // Each stride includes the gap to the next card; the last card has none after it, so 8 points
  // come off. Three cards take three strides less 8, and half of that sets the left edge from the
  // screen's middle.
  const float width = static_cast<float>(locks.size()) * kStride - 8;
  const float left = (pen.screen.min.x + pen.screen.max.x) / 2 - width / 2;
  for (std::size_t i = 0; i < locks.size(); ++i) {
    const float x0 = left + static_cast<float>(i) * kStride;
    // Painting happens while the argument is evaluated, and the returned text is recorded with the
    // same rectangle the card was drawn in.
    out.kept_row(paint_card(pen, in, selected, locks[i], active, x0, u, out),
                      Rect{{x0, u}, {x0 + kWidth, u + kHeight}});
  }
  const Rect row{{left, u}, {left + width, u + kHeight}};
  // The row is reported as one rectangle from the first card to the last, so the gaps between
  // cards belong to it.
  out.solid.push_back(row);
  out.see_through("cards", row);
  return row;
}

}  // namespace vey_client::play::ui::panels::cards
