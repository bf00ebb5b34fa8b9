// The deck's middle column: the selected ship's orders, its waypoints and its weapon lines.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "vey-client/src/play/ui/figures.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/arms.hpp"
#include "vey-client/src/play/ui/panels/deck.hpp"
#include "vey-client/src/play/ui/panels/room.hpp"
#include "vey-client/src/play/ui/panels/rows.hpp"
#include "vey-client/src/play/ui/shown.hpp"
#include "vey-client/src/play/ui/tactical/aim.hpp"
#include "vey-common/src/overloaded.hpp"

namespace vey_client::play::ui::panels::deck {

namespace {

namespace proto = vey_protocol;
using vey_common::Overloaded;


constexpr Font kLine{Family::Rajdhani500, 13.0f};
constexpr Font kMono{Family::PlexMono400, 12.0f};
constexpr float kRowHeight = 16.0f;
constexpr float kFirstRow = 35.0f;     // below the inner top
// rows_that_fit counts with this fixed height and not with the layout's own rectangle, so a change
// of the deck's height has to be carried over here too.
constexpr float kInnerHeight = 129.0f;
constexpr std::string_view kFacingTip =
    "The standing facing. Free: the nose follows its thrust, or its laser's target.";

// The glyph of a movement, by its kind: holding, path, orbit, formation, approach or follow.
constexpr std::array<std::string_view, 5> kGlyphs{"■", "➝", "⟳", "⛓", "⇥"};

// The order the column shows: the one being edited while it can be, else the standing one (own
// ships only). None for another player's ship.
struct Current {
  const proto::Movement* movement = nullptr;  // none: holding
  std::optional<proto::Facing> facing;
};
// The movement is only pointed to, inside the standing order or the edit, so the result must not
// outlive either; the facing is copied. A ship of the viewer's without orders still gives a
// Current, with no movement in it, which the column shows as holding.
std::optional<Current> current(const picture::SeenShip& ship, const PanelsIn& in) {
  if (ship.owner != in.view.contents().viewer) return std::nullopt;
  Current shown;
  if (ship.standing != nullptr) {
    shown.movement = &ship.standing->movement;
    shown.facing = ship.standing->facing;
  }
  // Movement and facing are replaced separately: while only the path is being edited, the facing
  // shown is still the standing one.
  if (const proto::Movement* editing = in.ui.watch.shown.editing(ship.ship)) shown.movement = editing;
  if (const proto::Facing* editing = in.ui.watch.shown.editing_facing(ship.ship)) shown.facing = *editing;
  return shown;
}

vey_shader_common::vec3 unit(proto::Direction direction) { return tactical::octahedral(direction.u, direction.v); }

// Metres from `from` to `to`, taken in 64 bits so that far places do not wrap.
std::array<double, 3> leg_m(proto::GridPos from, proto::GridPos to) {
  // Each coordinate is widened before the subtraction, and 128 grid units make a metre: a
  // difference of 384 in x and 512 in y gives 3 m and 4 m, a leg of 5 m. The second value is the
  // one shown as the climb.
  return {(static_cast<double>(to.x) - from.x) / 128.0, (static_cast<double>(to.y) - from.y) / 128.0,
          (static_cast<double>(to.z) - from.z) / 128.0};
}

}  // namespace

// Turns an aim into the words and the tip that a leg's row shows; facing_line borrows the words.
// The visitor has to cover each kind of aim, so a new kind does not compile until it has a case
// here.
Heading heading(const proto::Aim& aim, const PictureView& view) {
  return std::visit(
      Overloaded{
          [](const proto::aim::Direction& d) {
            return Heading{figures::bearing(unit(d.direction)), "The leg's heading: a direction"};
          },
          [&](const proto::aim::Ship& s) {
            return Heading{ship_name(view, s.ship), "The leg's heading: aimed at that ship"};
          },
          [](const proto::aim::Missile&) { return Heading{"volley", "The leg's heading: aimed at that volley"}; },
          [&](const proto::aim::Rock& r) {
            return Heading{Item{ui::item::Rock{r.rock}}.name(view), "The leg's heading: aimed at that rock"};
          },
      },
      aim);
}

// A fixed direction is written as bearing and elevation, while the other aims take their words
// from heading: a facing aimed at a volley, with no roll, reads "facing: aimed at volley".
std::string facing_line(const std::optional<proto::Facing>& facing, const PictureView& view) {
  if (!facing) return "facing: free";
  std::string words;
  if (const auto* direction = std::get_if<proto::aim::Direction>(&facing->aim)) {
    const auto d = unit(direction->direction);
    words = fmt::format("facing: held {} {}", figures::bearing(d), figures::elevation(d));
  } else {
    words = fmt::format("facing: aimed at {}", heading(facing->aim, view).words);
  }
  // A roll of zero is left out, just like a missing one.
  if (facing->roll && *facing->roll != 0) words = fmt::format("{} · roll {}", words, figures::roll(*facing->roll));
  return words;
}

// How many waypoint rows the column has room for, after 18 points for the facing line and 18 more
// for each weapon line. With both weapons 129 - 35 - 54 leaves 40 points, so 2 rows; with neither,
// 76 points give 4.
std::size_t rows_that_fit(bool lasers, bool launcher) {
  const float lines = 18.0f * static_cast<float>(1 + (lasers ? 1 : 0) + (launcher ? 1 : 0));
  // The clamp comes before the cast because a negative float has no defined value as an unsigned
  // number.
  return static_cast<std::size_t>(std::max(0.0f, std::floor((kInnerHeight - kFirstRow - lines) / kRowHeight)));
}

// The list starts at the top until the selected waypoint would fall below the last row, then
// scrolls just far enough to make it the last one. With room for 4, index 3 still starts at 0, and
// index 5 starts at 2 and shows 2 to 5.
std::size_t first_row(std::optional<std::size_t> selected, std::size_t fit) {
  if (!selected) return 0;
  return *selected + 1 > fit ? *selected + 1 - fit : 0;
}

void orders(const Pen& pen, const PanelsIn& in, const Layout& at, const picture::SeenShip& ship, PanelsOut& out) {
  const float m = at.middle.min.x;
  const float n = at.middle.max.x;
  const float t = at.inner.min.y;
  (void)pen.heading("Orders", palette::kMuted, {m, t});

  KeptText& text = out.text();
  const auto shown = current(ship, in);
  std::string_view glyph;
  // The movement's variant index picks the glyph, so kGlyphs must keep the order of the variant's
  // alternatives. No movement takes entry 0, holding; a ship without a Current gets no glyph.
  if (shown) glyph = kGlyphs[shown->movement != nullptr ? shown->movement->index() : 0];
  const std::string_view doing_words = doing(ship, in, text).value_or(std::string_view());
  const std::string_view doing_line = text.format(FMT_COMPILE("{} {}"), glyph, doing_words);
  out.kept_row(doing_line, pen.say(Anchor::kLeft, doing_line, kLine, palette::kText, {m, t + 26}));

  // Worked out ahead of the waypoints, although it is drawn after them, because a laser line takes
  // room from their rows.
  const auto laser = arms::laser_line(ship, in, text);
  const proto::ShipClass* ship_class = in.view.contents().classes.find(ship.class_id);
  const bool launcher = ship_class != nullptr && ship_class->launcher;
  const std::size_t fit = rows_that_fit(laser.has_value(), launcher);
  std::vector<PathPoint>& points = out.room().deck.points;
  shown_points(in.ui.watch.shown, in.ui.drafts, ship, points);
  std::optional<std::size_t> selected;
  // A waypoint selected on another ship neither marks nor scrolls this list. One that is no longer
  // among the points leaves `selected` empty, so the list starts at the top.
  if (in.ui.selection.waypoint && in.ui.selection.waypoint->ship == ship.ship) {
    const auto found = std::ranges::find(points, in.ui.selection.waypoint->waypoint, &PathPoint::id);
    if (found != points.end()) selected = static_cast<std::size_t>(found - points.begin());
  }
  const std::size_t first = first_row(selected, fit);

  // The first leg starts where the ship is drawn; without that it has no length or climb.
  std::optional<proto::GridPos> from;
  if (const auto pose = in.view.drawn(ship.ship, in.drawn_origin, in.time)) from = in.drawn_origin.moved(pose->place);
  std::size_t shown_rows = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const PathPoint& point = points[i];
    // This step runs before the rows outside the window are skipped, so a leg is measured from the
    // point before it even when that one is hidden: if the list starts at index 2, its first row
    // runs from point 1.
    const std::optional<proto::GridPos> start = std::exchange(from, point.at);
    if (i < first || i >= first + fit) continue;
    const float y0 = t + kFirstRow + kRowHeight * static_cast<float>(shown_rows++);
    const float middle = y0 + kRowHeight / 2;
    const Rect row{{m, y0}, {n, y0 + kRowHeight}};
    if (selected == i) pen.painter().rect_fill(pen.layer, row, 0.0f, palette::kUnlit);
    const bool over = pen.pointed(row);
    if (over) pen.painter().rect_fill(pen.layer, row, 0.0f, palette::kHover);

    const std::string_view number = text.format(FMT_COMPILE("{}"), i + 1);
    pen.tip(out, pen.say(Anchor::kLeft, number, kMono, palette::kMuted, {m, middle}), text.format(FMT_COMPILE("Waypoint {}"), number));

    // At most three parts: the leg's length, its climb and its heading.
    std::array<std::pair<std::string_view, std::string_view>, 3> parts{};
    std::size_t count = 0;
    if (start) {
      const auto [dx, dy, dz] = leg_m(*start, point.at);
      parts[count++] = {text.keep(figures::DistanceWords(static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz))).view()),
                        "The leg's length"};
      if (auto climb = figures::climb(static_cast<float>(dy))) parts[count++] = {text.keep(*climb), "The leg's climb"};
    }
    if (point.facing) {
      // The words are put into the kept text because `aim` ends with this block, while `parts` is
      // read after it.
      Heading aim = heading(point.facing->aim, in.view);
      parts[count++] = {text.format(FMT_COMPILE("⌖ {}"), aim.words), aim.tip};
    }
    float x = m + 22;
    for (std::size_t p = 0; p < count; ++p) {
      if (p > 0) x = pen.say(Anchor::kLeft, " · ", kMono, palette::kMuted, {x, middle}).max.x;
      const Rect part = pen.say(Anchor::kLeft, parts[p].first, kMono, palette::kText, {x, middle});
      pen.tip(out, part, parts[p].second);
      x = part.max.x;
    }

    // The "✕" is measured first, so that its colour can follow the pointer; it is painted with
    // that size.
    const TextRun cross_probe{"✕", pass::TextStyle{kLine.family, kLine.size, palette::kMuted, 0.0f}};
    const Vec2 cross_size = pen.context->lay_out({&cross_probe, 1}, std::nullopt).size;
    const Rect cross_box{{n - cross_size.x, middle - cross_size.y / 2}, {n, middle + cross_size.y / 2}};
    const bool on_cross = pen.pointed(cross_box);
    const TextRun cross_run{"✕", pass::TextStyle{kLine.family, kLine.size, on_cross ? palette::kAlarm : palette::kMuted, 0.0f}};
    const Rect cross = pen.write_measured(Anchor::kRight, {&cross_run, 1}, {n, middle}, cross_size);
    pen.tip(out, cross, "Delete the waypoint");
    // The cross lies over the row, so it is tested first; otherwise a click on it would select the
    // waypoint instead of deleting it.
    if (pen.clicked && on_cross) {
      out.acts.emplace_back(Act{act::DeleteWaypoint{ship.ship, point.id.value}});
    } else if (pen.clicked && over) {
      out.acts.emplace_back(Act{act::SelectWaypoint{ship.ship, point.id.value}});
    }
    // The row's parts were painted one by one, each with its own tip; here they are joined again
    // into a single text for the whole row, such as "2 A · B" for parts A and B of the second
    // waypoint.
    text.open();
    text.add_format(FMT_COMPILE("{} "), number);
    for (std::size_t p = 0; p < count; ++p) {
      if (p > 0) text.add(" · ");
      text.add(parts[p].first);
    }
    out.kept_row(text.close(), row);
  }

  // Counts the rows really drawn, so the lines below move up when there are few waypoints. With 2
  // rows the facing is at 35 + 32 + 9 = 76 points, the laser at 94 and the missiles at 112, within
  // the 129 of the column.
  float y = t + kFirstRow + kRowHeight * static_cast<float>(shown_rows) + 9;
  const std::string_view facing = text.keep(facing_line(shown ? shown->facing : std::nullopt, in.view));
  const Rect facing_rect = pen.say(Anchor::kLeft, facing, kLine, palette::kText, {m, y});
  pen.tip(out, facing_rect, kFacingTip);
  out.kept_row(facing, facing_rect);
  if (laser) {
    y += 18;
    out.kept_row(laser->first, pen.say(Anchor::kLeft, laser->first, arms::kLineFont, laser->second,
                                            {m, y}));
  }
  // Without a laser line the missiles take its place, 18 points below the facing.
  y += 18;
  if (const auto missiles = arms::missiles_row(pen, in, ship, m, out, y)) out.kept_row(missiles->first, missiles->second);
}

}  // namespace vey_client::play::ui::panels::deck
