/*
 * Paints the lobby from a `LobbyView` and turns clicks into acts. `show` works downwards inside a
 * scrolling region: title, a band while a match is on, the two team panels, the players without a
 * side, the fleet and the ready button, where a painted part's bottom helps place the next. The
 * view isn't changed here; a click pushes an act. The exception the player sees at once is a fleet
 * edit, which is also kept in the paint state and read back through `picks_in_force` by both the
 * fleet panel and the ready check.
 */
#include "vey-client/src/play/screens/paint/lobby.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "vey-client/src/play/screens/kit.hpp"
#include "vey-client/src/play/screens/live.hpp"
#include "vey-client/src/play/ui/look.hpp"
#include "vey-client/src/play/ui/palette.hpp"

namespace vey_client::play::screens::paint::lobby {

namespace {

using namespace kit;
using ui::pass::Stroke;
using vey_protocol::Team;

// Text, outlines and buttons are painted here, in front of the panel fills on the ground layer.
constexpr Layer kLobby{Order::Foreground, "screens lobby"};
constexpr Layer kLobbyGround{Order::Middle, "screens lobby ground"};
// The refusal shared by the join and fleet buttons while the countdown runs.
constexpr std::string_view kStarting = "The match is starting";
// The narrowest class tile: its parts reach 182 points from its left.
constexpr float kLeastTile = 190;

// A text formatted on the stack (500 bytes inline), so that a frame's texts allocate nothing.
class Formatted {
 public:
  template <class... A>
  explicit Formatted(fmt::format_string<A...> format, A&&... args) {
    fmt::format_to(std::back_inserter(buffer_), format, std::forward<A>(args)...);
  }
  // Points into this object's own buffer, so the `Formatted` has to outlive whatever uses the
  // text. The size is passed along because the buffer has no closing zero.
  [[nodiscard]] std::string_view view() const { return {buffer_.data(), buffer_.size()}; }

 private:
  fmt::memory_buffer buffer_;
};

std::string_view team_name(Team t) { return t == Team::Alpha ? "Alpha" : "Bravo"; }

// True during the final countdown, when sides and fleets are locked.
bool starting(const view::LobbyView& view) { return std::holds_alternative<view::lobby_clock::StartsIn>(view.clock); }

// A heading followed on its row by runs of text; centred on `cx` when `centred`, else from `x`.
Rect heading_line(UiContext& ui, std::string_view head, std::span<const TextRun> rest, float x, float top, bool centred) {
  // Both parts are measured before either is painted, since centring needs their joint width and
  // the row's height is the taller part's. With a heading 10 high and runs 18 high, the heading
  // starts 4 lower. No gap is added between the two: callers begin their runs with spaces.
  const Vec2 hs = Pen::on_screen(ui, kVeilLayer).heading_size(head);
  const float hw = hs.x;
  const Vec2 rs = ui.lay_out(rest, std::nullopt).size;
  const float h = std::max(hs.y, rs.y);
  const float left = centred ? x - (hw + rs.x) / 2 : x;
  Pen::on_screen(ui, kLobby).heading(head, palette::kMuted, {left, top + (h - hs.y) / 2});
  Pen::on_screen(ui, kLobby).write(Anchor::kLeft, rest, {left + hw, top + h / 2});
  return Rect{{left, top}, {left + hw + rs.x, top + h}};
}

float title(UiContext& ui, const view::LobbyView& view, Rect r) {
  const float cx = (r.min.x + r.max.x) / 2;
  const Rect t = Pen::on_screen(ui, kLobby).say_tracked(Anchor::kTop, "LOBBY", TextStyle{Family::Rajdhani700, 28, palette::kText, 0}, 0.18f, {cx, r.min.y + 36});
  Rect last = Pen::on_screen(ui, kLobby).say(Anchor::kTop, view.address, {Family::PlexMono400, 11}, palette::kMuted, {cx, t.max.y + 2});
  if (view.last_match) {
    // The runs below point into these strings, so they are kept as locals until the line is
    // painted.
    const std::string a = fmt::format("   {}", view.last_match->first);
    const std::string b = fmt::format("   {}", view.last_match->second);
    const TextRun runs[] = {{a, TextStyle{Family::Rajdhani700, 15, palette::kWhite, 0}},
                            {b, TextStyle{Family::Rajdhani500, 15, palette::kText, 0}}};
    last = heading_line(ui, "last match", runs, cx, last.max.y + 8, true);
  }
  // The top for whatever follows: the address line's bottom plus 10, or that of the last match
  // when there is one.
  return last.max.y + 10;
}

float band(UiContext& ui, const view::LobbyView& view, Rect r, float y) {
  const float cx = (r.min.x + r.max.x) / 2;
  ui.rect_fill(kLobbyGround, Rect{{r.min.x, y}, {r.max.x, y + 54}}, 0, palette::kPanelFill);
  ui.line(kLobby, {r.min.x, y}, {r.max.x, y}, Stroke{1, palette::kOutline});
  ui.line(kLobby, {r.min.x, y + 54}, {r.max.x, y + 54}, Stroke{1, palette::kOutline});
  // Throws unless the clock holds `MatchOn`; `show` checks that before calling.
  const auto& on = std::get<view::lobby_clock::MatchOn>(view.clock);
  // Seconds are padded to two digits, so 125 left reads "2:05". A match without a known remainder
  // shows dashes.
  const std::string clock =
      on.remaining ? fmt::format("   {}:{:02}", *on.remaining / 60, *on.remaining % 60) : std::string("   --:--");
  const TextRun run{clock, TextStyle{Family::PlexMono500, 15, palette::kText, 0}};
  const Rect line = heading_line(ui, "a match is on", {&run, 1}, cx, y + 8, true);
  Pen::on_screen(ui, kLobby).say(Anchor::kTop, "You play the next one. Pick your side and fleet now, then ready up.", {Family::Rajdhani500, 14}, palette::kText, {cx, line.max.y + 2});
  return y + 54 + 12;
}

void team_panel(UiContext& ui, PaintState& paint, const view::LobbyView& view, Team t, Rect p, bool interactable,
                ScreenActs& acts) {
  ui::look::paint_panel_on(ui, kLobbyGround, p, palette::kPanelFill);
  // Rows without a side hold an empty optional, which equals neither team, so they count for no
  // side.
  const auto on_side = std::ranges::count(view.rows, std::optional(t), &view::LobbyRow::team);
  const std::string count = fmt::format("   {}/{}", on_side, view.side_size);
  const TextRun count_run{count, TextStyle{Family::PlexMono400, 11, palette::kText, 0}};
  const Rect head = heading_line(ui, team_name(t), {&count_run, 1}, p.min.x + 14, p.min.y + 14, false);
  const Rect duty = Pen::on_screen(ui, kLobby).say(Anchor::kTopLeft, "Defend your station, destroy the enemy's", {Family::Rajdhani500, 13}, palette::kMuted, {p.min.x + 14, head.max.y + 4});
  float y = duty.max.y + 10;
  for (const view::LobbyRow& row : view.rows) {
    if (row.team != t) continue;
    const float mid = y + 13;
    // The viewer's own colour wins over the side's. A viewer without a side sees the other names
    // in the plain colour on both panels.
    const Premul colour = row.you ? palette::kOwn : (view.team && view.team == t) ? palette::kTeam : palette::kText;
    const Rect name = Pen::on_screen(ui, kLobby).say(Anchor::kLeft, row.name, {Family::Rajdhani600, 15}, colour, {p.min.x + 14, mid});
    float x = name.max.x + 10;
    if (!row.connected) {
      // Moves `x` past the word, so that "next match" follows it when both apply.
      x = Pen::on_screen(ui, kLobby).say(Anchor::kLeft, "dropped", {Family::Rajdhani500, 12}, palette::kAmber, {x, mid})
              .max.x + 8;
    }
    if (row.next_match) {
      Pen::on_screen(ui, kLobby).say(Anchor::kLeft, "next match", {Family::Rajdhani500, 12}, palette::kMuted, {x, mid});
    }
    if (row.ready) {
      // The state starts at a fixed distance from the panel's right edge, so it lines up down the
      // list however long the names are.
      Pen::on_screen(ui, kLobby).tag("READY", {Family::Rajdhani700, 11}, palette::kWhite, {p.max.x - 14 - 150, mid});
    } else {
      Pen::on_screen(ui, kLobby).say(Anchor::kLeft, "not ready", {Family::Rajdhani500, 12}, palette::kMuted, {p.max.x - 14 - 150, mid});
    }
    const Formatted cost("{} pts", row.cost);
    Pen::on_screen(ui, kLobby).say(Anchor::kRight, cost.view(), {Family::PlexMono400, 11}, palette::kMuted, {p.max.x - 14, mid});
    y += 26;
  }
  // Hung from the panel's bottom, so the join button doesn't move as players come and go.
  const Rect foot{{p.min.x + 14, p.max.y - 48}, {p.max.x - 14, p.max.y - 14}};
  if (!view.team || *view.team != t) {
    std::optional<std::string_view> refusal;
    // The countdown is tested first, so its reason is the one given when the side is full as well.
    if (starting(view)) {
      refusal = kStarting;
    } else if (on_side >= view.side_size) {
      refusal = "That side is full";
    }
    const std::string label = fmt::format("join {}", team_name(t));
    // The team's name is part of the id, which keeps the two panels' join buttons apart.
    const ButtonSpec spec{widget_id("screens join", team_name(t)), label, foot, std::nullopt, 13, ButtonStyle::Plain};
    if (button(paint, ui, kLobby, spec, refusal, false, interactable)) acts.push_back(act::JoinSide{t});
  } else {
    const TextRun run{"YOUR SIDE", TextStyle{Family::Rajdhani600, 12, palette::kOwn, 0}};
    // Measured because the tag is placed by its left edge and has to be centred in the foot.
    const float w = ui.lay_out({&run, 1}, std::nullopt).size.x;
    Pen::on_screen(ui, kLobby).tag("YOUR SIDE", {Family::Rajdhani600, 12}, palette::kOwn, {(foot.min.x + foot.max.x) / 2 - w / 2 - 5, (foot.min.y + foot.max.y) / 2});
  }
}

// Gives the bottom of what it painted.
float ready(UiContext& ui, PaintState& paint, const view::LobbyView& view, const FrameContext& frame, float cx, float y,
            float width, bool interactable, ScreenActs& acts) {
  // During the countdown the time stands in for the button, and the early return means neither a
  // click nor R can change readiness.
  if (const auto* starts = std::get_if<view::lobby_clock::StartsIn>(&view.clock)) {
    const std::string text = fmt::format("MATCH STARTS IN {}", starts->seconds);
    return Pen::on_screen(ui, kLobby).say(Anchor::kTop, text, {Family::PlexMono500, 40}, palette::kWhite, {cx, y})
        .max.y;
  }
  std::optional<std::string_view> refusal;
  std::uint64_t ships = 0;
  // Counts the picks the fleet panel shows, a fresh edit included, so the button opens up as soon
  // as a first ship is picked.
  for (const auto& [id, count] : picks_in_force(paint, view)) ships += count;
  // The order matters: preparing blocks the button even for a ready player, and the ready case
  // comes before the side and ship checks so that a player can take readiness back whatever those
  // say.
  if (view.preparing) {
    refusal = "The battle's graphics are still being prepared";
  } else if (view.ready) {
    refusal = std::nullopt;
  } else if (!view.team) {
    refusal = "Pick a side first";
  } else if (ships == 0) {
    refusal = "Pick at least one ship";
  }
  const ButtonSpec spec{widget_id("screens ready"), view.ready ? "ready" : "ready up",
                        Rect{{cx - 160, y}, {cx + 160, y + 48}}, "R", 16,
                        view.ready ? ButtonStyle::Lit : ButtonStyle::Plain};
  // While the player is typing, an R belongs to the text and must not press the button.
  const bool key = interactable && frame.keys.r && !frame.typing;
  // Asks for the opposite of the state shown. The button's look follows once the view itself
  // changes.
  if (button(paint, ui, kLobby, spec, refusal, key, interactable)) acts.push_back(act::Ready{!view.ready});
  float next = y + 48 + 12;
  if (view.preparing) {
    next = Pen::on_screen(ui, kLobby).say(Anchor::kTop, "Preparing the battle's graphics...", {Family::Rajdhani500, 13}, palette::kMuted, {cx, next})
               .max.y + 6;
  }
  if (std::holds_alternative<view::lobby_clock::NoMatch>(view.clock)) {
    constexpr std::string_view kHow =
        "When the players are ready, the operator starts the match. Players who aren't ready play the next one.";
    const TextStyle style{Family::Rajdhani500, 13, palette::kMuted, 0};
    const TextRun run{kHow, style};
    // Short enough text keeps its natural width and so looks centred; longer text wraps at
    // `width`.
    const float w = std::min(ui.lay_out({&run, 1}, std::nullopt).size.x, width);
    next = Pen::on_screen(ui, kLobby).wrapped(kHow, style, {cx - w / 2, next}, w).max.y;
  }
  return next;
}

bool corner_button(UiContext& ui, PaintState& paint, std::string_view id, std::string_view label, Vec2 at, bool right,
                   bool interactable) {
  // `at` is the button's top right corner when `right`, else its top left. The width follows the
  // label, so the left edge of a right-hand button has to be worked out from it.
  const float w = button_width(ui, std::nullopt, label, 11) + 20;
  const float left = right ? at.x - w : at.x;
  const ButtonSpec spec{widget_id(id), label, Rect{{left, at.y}, {left + w, at.y + 24}}, std::nullopt, 11,
                        ButtonStyle::Plain};
  return button(paint, ui, kLobby, spec, std::nullopt, false, interactable);
}

}  // namespace

const FleetPicks& picks_in_force(const PaintState& paint, const view::LobbyView& view) {
  // FIXME: `fleet_edit` outlives its session: a lobby shown again within 1.5 s of the last session's
  // edit shows that edit's picks until the window passes.
  if (paint.fleet_edit && paint.now - paint.fleet_edit->at < kEditWins) return paint.fleet_edit->picks;
  // Either result is a reference into `paint` or `view`, not a copy. Storing a new `fleet_edit`
  // can change what the caller sees through it.
  return view.picks;
}

// Lays the class tiles out in centred rows and handles their − and + buttons. An edit is made on a
// copy of the picks, then stored in the paint state and sent as the whole fleet. Gives the panel's
// rectangle, whose bottom places the ready button.
Rect fleet_panel(UiContext& ui, PaintState& paint, const view::LobbyView& view, Vec2 o, float width, bool interactable,
                 ScreenActs& acts) {
  // A tile holds its icon, name, price and −/count/+ in 182 points: more tiles than a row has room
  // for at that width go on to further rows.
  const std::size_t n = view.classes.size();
  const float inner = width - 28;
  // n tiles need 190n + 12(n − 1), hence the added 12. A panel 880 wide has 852 inside, and 864 /
  // 202 gives 4 tiles. At width 0 the quotient is about −0.08, which the cast cuts to 0 and the
  // maximum lifts to 1, so the divisions by `per_row` below hold.
  const std::size_t per_row = std::max<std::size_t>(1, static_cast<std::size_t>((inner + 12) / (kLeastTile + 12)));
  const std::size_t in_row = std::min(std::max<std::size_t>(n, 1), per_row);
  // Rounds up: five tiles at four to a row take (5 + 3) / 4 = 2 rows.
  const std::size_t rows = n == 0 ? 0 : (n + per_row - 1) / per_row;
  // One row takes 172: 42 above the tile, 112 for the tile and 18 below. Further rows add 124
  // each, a tile and its gap of 12. Without classes the height stays 172.
  const Rect panel{o, {o.x + width, o.y + 172 + 124 * static_cast<float>(rows > 0 ? rows - 1 : 0)}};
  ui::look::paint_panel_on(ui, kLobbyGround, panel, palette::kPanelFill);
  Pen::on_screen(ui, kLobby).heading("your fleet", palette::kMuted, {o.x + 14, o.y + 14});
  // Copied only when a click edits it: one click at most acts in a frame.
  const FleetPicks& picks = picks_in_force(paint, view);
  const std::uint64_t spent = live::spent(view.classes, picks);
  const Formatted points("{} / {} POINTS", spent, view.budget);
  Pen::on_screen(ui, kLobby).say(Anchor::kTopRight, points.view(), {Family::PlexMono500, 12}, palette::kText, {o.x + width - 14, o.y + 14});
  if (n == 0) return panel;
  const float gaps = 12.0f * static_cast<float>(in_row - 1);
  // Four tiles in 852 could be 204 wide, so the cap of 200 holds; the row is then 836 wide and
  // starts 22 from the panel's left.
  const float w = std::min(200.0f, (inner - gaps) / static_cast<float>(in_row));
  const float row = w * static_cast<float>(in_row) + gaps;
  std::size_t placed = 0;
  float x = 0;
  // One row too high on purpose: the first tile starts a row and adds the 124 back.
  float top = o.y + 42 - 124;
  for (const view::ClassChoice& tile : view.classes) {
    // With four to a row, tiles 0, 4 and 8 start a new one. A last row that isn't full starts at
    // the same left edge as the others.
    if (placed++ % per_row == 0) {
      x = (o.x + width / 2) - row / 2;
      top += 124;
    }
    const Rect box{{x, top}, {x + w, top + 112}};
    ui.rect_stroke(kLobby, box, 0, Stroke{1, palette::kOutline});
    const Vec2 icon{x + 40, top + 56};
    if (tile.outline && !tile.outline->empty()) {
      // The bounds start inside out, so the first point replaces all four.
      float minx = std::numeric_limits<float>::max(), miny = minx, maxx = -minx, maxy = -minx;
      for (const auto& p : *tile.outline) {
        minx = std::min(minx, p[0]), maxx = std::max(maxx, p[0]), miny = std::min(miny, p[1]), maxy = std::max(maxy, p[1]);
      }
      // Keeps the divisions below from meeting zero when the outline is flat in one direction.
      const float bw = std::max(maxx - minx, 1.1920929e-07f);
      const float bh = std::max(maxy - miny, 1.1920929e-07f);
      // The smaller factor fits the whole outline into 60 by 56 without distorting it: one 30 wide
      // and 10 high gets min(2, 5.6) = 2 and is painted 60 by 20.
      const float s = std::min(60.0f / bw, 56.0f / bh);
      // Kept across frames with its room: main thread only.
      static std::vector<Vec2> points;
      points.clear();
      for (const auto& p : *tile.outline) {
        // Centres the middle of the bounds on the icon's place. The minus turns y over, since the
        // outline's y grows upwards and the screen's downwards.
        points.push_back({icon.x + (p[0] - (minx + maxx) / 2) * s, icon.y - (p[1] - (miny + maxy) / 2) * s});
      }
      ui.polyline(kLobby, points, true, Stroke{1, palette::kText});
    } else {
      Pen::on_screen(ui, kLobby).say(Anchor::kCentre, "◆", {Family::Rajdhani500, 28}, palette::kText, icon);
    }
    const Rect name = Pen::on_screen(ui, kLobby).say(Anchor::kTopLeft, tile.name, {Family::Rajdhani600, 16}, palette::kText, {x + 82, top + 12});
    const Formatted price = tile.length_m ? Formatted("{} pts · {:.0f} m", tile.price, *tile.length_m)
                                          : Formatted("{} pts", tile.price);
    Pen::on_screen(ui, kLobby).say(Anchor::kTopLeft, price.view(), {Family::Rajdhani500, 12}, palette::kMuted, {x + 82, name.max.y});
    const float cy = top + 112 - 12 - 28;
    // The "−", the count and the "+" hold to their own tile: 100 wide from 82 in a full tile,
    // moved left and narrowed in a narrow one, so that no button reaches into the next tile.
    // FIXME: a narrow tile's icon and name still run past its right edge.
    const float room = std::min(100.0f, w - 8.0f);
    // A tile 200 wide gives `room` 100 and starts at 82. One 120 wide keeps 100 but starts at 16,
    // and one 90 wide has 82 left and starts at 4.
    const float left = x + std::min(82.0f, w - 4.0f - room);
    const float side = room * 0.28f;
    const auto found = picks.find(tile.class_id);
    // A class missing from the picks counts as none.
    const std::uint16_t count = found == picks.end() ? 0 : found->second;
    const Formatted less_id("{}", tile.class_id.value);
    // Made before the branch so that the refusal, which points into it, lasts until the button is
    // painted.
    const Formatted nothing_to_take("No {} to take away", tile.name);
    std::optional<std::string_view> less_refusal;
    if (starting(view)) {
      less_refusal = kStarting;
    } else if (count == 0) {
      less_refusal = nothing_to_take.view();
    }
    const ButtonSpec less{widget_id("screens fleet", less_id.view(), "less"), "−", Rect{{left, cy}, {left + side, cy + 28}},
                          std::nullopt, 16, ButtonStyle::Plain};
    const Formatted shown("{}", count);
    Pen::on_screen(ui, kLobby).say(Anchor::kCentre, shown.view(), {Family::PlexMono500, 18}, palette::kText, {left + room / 2, cy + 14});
    std::optional<FleetPicks> edited;
    if (button(paint, ui, kLobby, less, less_refusal, false, interactable)) {
      FleetPicks next = picks;
      // Can't go below zero: at a count of 0 the button is refused and gives no click.
      next[tile.class_id] = static_cast<std::uint16_t>(count - 1);
      // A class taken down to zero loses its entry, so the fleet sent lists just the classes that
      // have ships.
      std::erase_if(next, [](const auto& entry) { return entry.second == 0; });
      edited = std::move(next);
    } else {
      // Reached when − wasn't clicked, so a tile makes at most one edit a frame.
      const Formatted over_budget("That's over the {}-point budget", view.budget);
      std::optional<std::string_view> more_refusal;
      if (starting(view)) {
        // One more ship may use the budget up exactly: at 90 of 100 points a price of 10 passes
        // and 11 is refused.
        more_refusal = kStarting;
      } else if (spent + tile.price > view.budget) {
        more_refusal = over_budget.view();
      }
      const ButtonSpec more{widget_id("screens fleet", less_id.view(), "more"), "+",
                            Rect{{left + room - side, cy}, {left + room, cy + 28}},
                            std::nullopt, 16, ButtonStyle::Plain};
      if (button(paint, ui, kLobby, more, more_refusal, false, interactable)) {
        FleetPicks next = picks;
        // Stays at the type's largest value; one more would wrap to 0.
        next[tile.class_id] = count == 65535 ? count : static_cast<std::uint16_t>(count + 1);
        edited = std::move(next);
      }
    }
    if (edited) {
      // The time stored lets `picks_in_force` prefer this edit to the view's picks for a while, so
      // the count doesn't jump back meanwhile. The copy is made before the move on the next line;
      // the other way round would keep an emptied fleet.
      paint.fleet_edit = FleetEdit{*edited, paint.now};
      acts.push_back(act::SetFleet{std::move(*edited)});
    }
    x += w + 12;
  }
  return panel;
}

// The end screen calls this too; the caller pushes the act.
bool leave(UiContext& ui, PaintState& paint, Rect area, bool interactable) {
  return corner_button(ui, paint, "screens leave", "✕ leave", {area.min.x + 20, area.min.y + 20}, false, interactable);
}

void show(UiContext& ui, PaintState& paint, const view::LobbyView& view, const FrameContext& frame, bool interactable,
          ScreenActs& acts) {
  const Rect r = content(ui);
  // A window too low for the whole lobby scrolls it, so that Ready is always within reach; one too
  // narrow for 880 points narrows its panels (20 from each edge, clear of the scroll bar).
  const float scrolled = ui.begin_scroll("screens lobby", r);
  // The window's rectangle moved up by the scroll offset. What scrolls is placed from `laid`, what
  // stays put from `r`.
  const Rect laid{{r.min.x, r.min.y - scrolled}, {r.max.x, r.max.y - scrolled}};
  const float cx = (laid.min.x + laid.max.x) / 2;
  // Half the panels' joint width: a window 1280 wide gives 620, held at 440, and one 600 wide
  // gives 280. The lower bound stops a very narrow window from giving a negative half.
  const float half = std::clamp((laid.max.x - laid.min.x) / 2 - 20, 0.0f, 440.0f);
  const float y1 = title(ui, view, laid);
  // The check also guards the `std::get` in `band`.
  const float y2 = std::holds_alternative<view::lobby_clock::MatchOn>(view.clock) ? band(ui, view, laid, y1) : y1;
  // The team panels start at least 130 below the top, even when the lines above end sooner.
  const float t = std::max(y2, laid.min.y + 130);
  team_panel(ui, paint, view, Team::Alpha, Rect{{cx - half, t}, {cx - 20, t + 330}}, interactable, acts);
  team_panel(ui, paint, view, Team::Bravo, Rect{{cx + 20, t}, {cx + half, t + 330}}, interactable, acts);
  // Gathers the names that neither team panel lists, parted by commas; the line is left out when
  // there are none.
  std::string sideless;
  for (const view::LobbyRow& row : view.rows) {
    if (row.team) continue;
    if (!sideless.empty()) sideless += ", ";
    sideless += row.name;
  }
  float next = t + 330 + 12;
  if (!sideless.empty()) {
    const std::string rest = "   " + sideless;
    const TextRun run{rest, TextStyle{Family::Rajdhani500, 14, palette::kText, 0}};
    next = heading_line(ui, "no side yet", {&run, 1}, cx, next, true).max.y + 10;
  }
  const Rect fleet = fleet_panel(ui, paint, view, {cx - half, next + 6}, 2 * half, interactable, acts);
  const float bottom = ready(ui, paint, view, frame, cx, fleet.max.y + 20, 2 * half, interactable, acts);
  // Measured from the scrolled top, so the offset cancels out and the height is the same at any
  // scroll position. The 20 leaves room under the last line.
  ui.end_scroll(bottom + 20 - laid.min.y);
  // Placed from `r` and after the region has ended, so the corner buttons stay in place while the
  // lobby scrolls.
  if (leave(ui, paint, r, interactable)) acts.push_back(act::Leave{});
  if (corner_button(ui, paint, "screens lobby settings", "settings", {r.max.x - 20, r.min.y + 20}, true, interactable)) {
    // Without settings in the frame the click does nothing, since the overlay needs them to open
    // with.
    if (frame.settings != nullptr) paint.open(Overlay::Settings, *frame.settings);
  }
}

}  // namespace vey_client::play::screens::paint::lobby
