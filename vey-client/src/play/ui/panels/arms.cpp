/*
 * Builds the text of a ship's weapon lines and draws the missiles row, the cell counts and the
 * reload wipes. Each call reads the picture, the interface state and the render time from
 * `PanelsIn`, asks the weapons helpers for a state, and turns it into words, a colour or a share.
 * Overloads returning `std::string` make their own `Room` or `KeptText`, call the overload that
 * takes one, and copy the result out. The missiles row goes through a `Writer`, whose cursor
 * carries the position from one piece to the next and whose pieces are joined at the end. Wipes go
 * from `reload_share` through `wipe_rim` to `paint_wipe`.
 */
#include "vey-client/src/play/ui/panels/arms.hpp"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

#include "vey-client/src/play/ui/figures.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/shown.hpp"
#include "vey-client/src/play/ui/tactical/locks.hpp"
#include "vey-client/src/play/ui/weapons/locks.hpp"
#include "vey-client/src/play/ui/weapons/orders.hpp"
#include "vey-client/src/play/ui/weapons/state.hpp"
#include "shader-common/src/units.hpp"

namespace vey_client::play::ui::panels::arms {

namespace {

namespace proto = vey_protocol;
using keys::Command;
using keys::CommandKind;
using picture::SeenLock;

// Pieces that follow another carry this separator at their own front, so joining them is plain
// concatenation.
constexpr std::string_view kDot = " · ";

// Null when the class table has no row for the ship, so callers test the pointer before reading
// the laser or launcher.
const proto::ShipClass* class_of(const picture::SeenShip& ship, const PanelsIn& in) {
  return in.view.contents().classes.find(ship.class_id);
}

// An unbound command gives an empty string, which leaves the sentence around it without a key.
std::string key_of(const keys::Bindings& bindings, CommandKind kind) {
  return bindings.label(Command{kind}).value_or(std::string());
}

// A locker's name: "an unseen ship" when the picture does not see it at all.
std::string locker_name(proto::ShipId locker, const PanelsIn& in) {
  const picture::Contents& contents = in.view.contents();
  // The check is made for the viewer, and comes first because `ship_name` would give an unseen
  // locker its own general wording.
  if (!contents.ships.seen(locker, contents.viewer)) return "an unseen ship";
  return ship_name(in.view, locker);
}

// The point at `turn` of a turn on the square through the cell's edges, from the top centre clockwise.
Vec2 on_square(Vec2 centre, float half, float turn) {
  const float angle = 2.0f * std::numbers::pi_v<float> * turn;
  const float s = std::sin(angle);
  const float c = -std::cos(angle);
  // The larger of the two is at least about 0.707 at any angle, so the division below cannot be by
  // zero.
  const float m = std::max(std::abs(s), std::abs(c));
  return Vec2{centre.x + half / m * s, centre.y + half / m * c};
}

}  // namespace

void Writer::say(std::string_view text, std::optional<std::string_view> tip, PanelsOut& out) {
  // The measured rectangle serves twice: as the hover area of the tip and, by its right edge, as
  // the start of the next piece.
  const Rect r = pen->say(Anchor::kLeft, text, kLineFont, palette::kMuted, {cursor, centre_y});
  if (tip) pen->tip(out, r, *tip);
  cursor = r.max.x;
  // A piece already in the frame's room stays where it is.
  if (count < pieces.size()) pieces[count++] = text;
}

// Text is laid out before anything is drawn, since the frame's width and the hover test both
// depend on its size.
void Writer::button(const keys::Bindings& bindings, Command command, std::string_view word, PanelsOut& out) {
  const std::string_view text =
      out.text().format(FMT_COMPILE("{} {}"), bindings.label_view(command).value_or(std::string_view()), word);
  const pass::TextRun run{text, pass::TextStyle{kLineFont.family, kLineFont.size, palette::kText, 0.0f}};
  const Vec2 size = pen->context->lay_out({&run, 1}, std::nullopt).size;
  // The first 4 points are the gap after the cursor; the 8 added to the width leave 4 on each side
  // of the centred text.
  const Rect r{{cursor + 4, centre_y - kButtonHalfHeight}, {cursor + 4 + size.x + 8, centre_y + kButtonHalfHeight}};
  const bool over = pen->pointed(r);
  pen->painter().rect_stroke(pen->layer, r, 0.0f, pass::Stroke{1.0f, over ? palette::kWhite : palette::kOutline});
  (void)pen->write_measured(Anchor::kCentre, {&run, 1}, {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2},
                            size);
  // The act is only queued in `out`, so the row being drawn still shows the values from before the
  // click.
  if (pen->clicked && over) out.acts.emplace_back(Act{act::RunCommand{command}});
  cursor = r.max.x;
  // The separator goes into the joined line but not on screen, where the frame already parts the
  // button from its neighbours. A piece past the array's end is drawn yet left out of the joined
  // line.
  if (count < pieces.size()) pieces[count++] = out.text().format("{}{}", kDot, text);
}

std::string_view Writer::line(PanelsOut& out) const {
  KeptText& room = out.text();
  room.open();
  for (std::size_t i = 0; i < count; ++i) room.add(pieces[i]);
  return room.close();
}

std::optional<std::pair<std::string, Premul>> laser_line(const picture::SeenShip& ship, const PanelsIn& in) {
  KeptText text;
  // `text` is local to this call, so the view has to be copied into a string before returning.
  const auto line = laser_line(ship, in, text);
  if (!line) return std::nullopt;
  return std::pair{std::string(line->first), line->second};
}

std::optional<std::pair<std::string_view, Premul>> laser_line(const picture::SeenShip& ship, const PanelsIn& in,
                                                              KeptText& text) {
  const proto::ShipClass* ship_class = class_of(ship, in);
  // No line at all for a class without lasers, as opposed to the idle line below for a ship that
  // has them but has no laser state.
  if (ship_class == nullptr || !ship_class->laser) return std::nullopt;
  const auto state = weapons::state::laser_state(in.ui, ship, in.view, in.time);
  if (!state) return std::pair{std::string_view("✶ lasers idle"), palette::kMuted};
  namespace laser = weapons::state::laser;
  // Muted covers the states not named here; only a heading block and actual firing change the
  // colour.
  Premul colour = palette::kMuted;
  if (std::holds_alternative<laser::BlockedByHeading>(state->second)) colour = palette::kAmber;
  if (std::holds_alternative<laser::Firing>(state->second)) colour = palette::kWhite;
  return std::pair{text.format("{} lasers → {}{}{}", "✶", ship_name(in.view, state->first), kDot,
                               weapons::state::words(state->second)),
                   colour};
}

std::string lock_words(const proto::LockState& state, vey_render::view::RenderTime time) {
  // While the lock is being made, `tick` is the moment it completes, so the words count down to
  // it. Any other state reads as locked.
  if (const auto* making = std::get_if<proto::lock_state::Making>(&state)) {
    return fmt::format("locking {}", weapons::state::seconds_words(figures::until(making->tick, time)));
  }
  return "locked";
}

std::pair<std::string, bool> active_line(proto::ShipId ship, const PanelsIn& in) {
  Room room;
  KeptText text;
  const auto [line, shown] = active_line(ship, in, room, text);
  return {std::string(line), shown};
}

std::pair<std::string_view, bool> active_line(proto::ShipId ship, const PanelsIn& in, Room& room, KeptText& text) {
  const auto target = weapons::active_target(in.ui, ship, in.view);
  // A lock is looked up only when there is a target, so past the next check both `target` and
  // `lock` hold a value.
  const auto lock = target ? weapons::lock_on(ship, *target, in.view) : std::nullopt;
  if (!lock) {
    // The key comes from the current bindings, so the hint follows a rebound lock command.
    return {text.format("no active target: select an enemy, {} locks it", key_of(in.bindings, CommandKind::Lock)),
            false};
  }
  std::size_t firing = 0;
  // Counts over the whole selected group, not just `ship`. The group is written into the caller's
  // room, replacing a local vector on each call.
  in.ui.group(in.view, room.group_room, room.group);
  for (const proto::ShipId member : room.group) {
    // `target` is set here, so a member with nothing engaged compares unequal and is not counted.
    const bool lasers = weapons::engaged(in.ui, Weapon::Lasers, member, in.view) == target;
    const bool missiles = weapons::engaged(in.ui, Weapon::Missiles, member, in.view) == target;
    // A ship counts once even with both weapons on the target: one member using both and another
    // using missiles gives 2, not 3.
    firing += lasers || missiles ? 1 : 0;
  }
  text.open();
  text.add_format("{} {} {}", "◆", ship_name(in.view, *target), lock_words(*lock, in.time));
  if (firing > 0) text.add_format("{}{} firing", kDot, firing);
  return {text.close(), true};
}

std::optional<std::pair<std::string_view, Rect>> missiles_row(const Pen& pen, const PanelsIn& in,
                                                        const picture::SeenShip& ship, float x, PanelsOut& out,
                                                        float y) {
  const auto line = weapons::state::missiles_line(in.ui, ship, in.view, in.time);
  if (!line) return std::nullopt;
  KeptText& room = out.text();
  // The left edge and the cursor both start at x. At most six pieces follow (magazine, salvo, two
  // buttons, target, state), which fits the writer's eight.
  Writer writer{{}, 0, &pen, x, y, x};
  // With no magazine figure the bare arrow still opens the row, without a tip, so the later pieces
  // keep their order.
  if (line->magazine) {
    writer.say(room.format("{} {} left", "⇡", *line->magazine), kMagazineTip, out);
  } else {
    writer.say("⇡", std::nullopt, out);
  }
  // An unknown salvo size shows as a question mark, and both buttons are still offered.
  writer.say(line->salvo ? room.format("{}salvo {}", kDot, *line->salvo) : room.format("{}salvo ?", kDot), kSalvoTip, out);
  writer.button(in.bindings, Command{CommandKind::SalvoLess}, "−", out);
  writer.button(in.bindings, Command{CommandKind::SalvoMore}, "+", out);
  if (line->target) {
    writer.say(room.format("{}→ {}", kDot, ship_name(in.view, *line->target)), std::nullopt, out);
    // The state may hold another alternative than `MissilesState`; then the row ends with the
    // target's name.
    if (const auto* state = std::get_if<weapons::state::MissilesState>(&line->state)) {
      writer.say(room.format("{}{}", kDot, weapons::state::words(*state)), std::nullopt, out);
    }
  }
  // The rectangle runs from x to the final cursor, so it can be formed only after the last piece
  // is written.
  return std::pair{writer.line(out), Rect{{x, y - kButtonHalfHeight}, {writer.cursor, y + kButtonHalfHeight}}};
}

std::optional<std::string> locks_on_line(proto::ShipId ship, const PanelsIn& in) {
  Room room;
  KeptText text;
  const auto line = locks_on_line(ship, in, room, text);
  if (!line) return std::nullopt;
  return std::string(*line);
}

std::optional<std::string_view> locks_on_line(proto::ShipId ship, const PanelsIn& in, Room& room, KeptText& text) {
  // `room.locks` is passed on as a span while `room` itself is passed as writable. The overload
  // below must therefore leave `locks` alone and work in `on_it`.
  tactical::enemy_locks(in.view, room.own, room.locks);
  return locks_on_line(ship, in, room.locks, room, text);
}

std::optional<std::string_view> locks_on_line(proto::ShipId ship, const PanelsIn& in,
                                              std::span<const SeenLock> enemy_locks, Room& room, KeptText& text) {
  std::vector<SeenLock>& on_it = room.on_it;
  // Clearing keeps the vector's capacity, which is what lets a room reused across frames avoid the
  // heap.
  on_it.clear();
  // Scans the whole span, so the result does not depend on how the locks are ordered.
  for (const SeenLock& lock : enemy_locks) {
    if (lock.target == ship) on_it.push_back(lock);
  }
  if (on_it.empty()) return std::nullopt;
  // The locker's id breaks ties, so locks begun on the same tick keep one order from frame to
  // frame. Lockers 7 and 3 since tick 40 and locker 9 since tick 12 come out as 9, 3, 7.
  std::ranges::sort(on_it, [](const SeenLock& a, const SeenLock& b) {
    return std::pair{a.since, a.locker} < std::pair{b.since, b.locker};
  });
  // Each locker's name first, so that the line is written in one piece.
  text.open();
  for (const SeenLock& lock : on_it) {
    // Nothing is written yet only for the first lock, so separators fall between locks and not at
    // the ends.
    if (!text.written().empty()) text.add(kDot);
    text.add_format("{} {} {}", "⚠", locker_name(lock.locker, in), lock_words(lock.state, in.time));
  }
  return text.close();
}

std::optional<std::pair<std::string, std::string_view>> grid_count(Command command, std::uint8_t index,
                                                                   const picture::SeenShip& ship, const PanelsIn& in) {
  Ui::GroupRoom room;
  std::vector<vey_protocol::ShipId> ships;
  // Works the group out afresh on each call; a caller filling several cells can do it once and use
  // the other overload.
  in.ui.group(in.view, room, ships);
  return grid_count(command, index, ship, in, ships);
}

std::optional<std::pair<std::string, std::string_view>> grid_count(Command command, std::uint8_t index,
                                                                   const picture::SeenShip& ship, const PanelsIn& in,
                                                                   std::span<const proto::ShipId> group) {
  (void)index;
  // From two ships up, the counts describe the formation; below that they describe `ship` alone.
  const bool formation = group.size() >= 2;
  const auto carrying = [&](Weapon weapon) -> std::optional<std::pair<std::string, std::string_view>> {
    // Counts the ships that carry the weapon. With none the cell stays empty instead of showing a
    // zero.
    const auto n = std::ranges::count_if(group, [&](proto::ShipId s) { return weapons::armed_of(weapon, s, in.view); });
    if (n == 0) return std::nullopt;
    return std::pair{fmt::format("×{}", n), kFormationTip};
  };
  switch (command.kind) {
    case CommandKind::Lasers:
      return formation ? carrying(Weapon::Lasers) : std::nullopt;
    case CommandKind::Missiles: {
      if (formation) return carrying(Weapon::Missiles);
      const auto line = weapons::state::missiles_line(in.ui, ship, in.view, in.time);
      if (!line || !line->salvo) return std::nullopt;
      return std::pair{std::to_string(*line->salvo), kSalvoTip};
    }
    case CommandKind::Lock: {
      // Every ship of the group is counted here, with no test of what it carries, unlike the
      // weapon commands.
      if (formation) return std::pair{fmt::format("×{}", group.size()), kFormationTip};
      const auto held = weapons::locks_count(ship.ship, in.view);
      // A ship with two locks held or in the making and a capacity of four reads "2/4".
      return std::pair{fmt::format("{}/{}", held, weapons::locks_full(ship.ship, in.view).capacity), kLocksTip};
    }
    default:
      return std::nullopt;
  }
}

float reload_share(Command command, std::uint8_t index, const picture::SeenShip& ship, const PanelsIn& in) {
  (void)index;
  // Lasers have their own reload rule; from here on the function deals with missiles, and other
  // commands have no wipe.
  if (command.kind == CommandKind::Lasers) return weapons::state::laser_reload(ship, in.view, in.time);
  if (command.kind != CommandKind::Missiles) return 0.0f;
  const proto::ShipClass* ship_class = class_of(ship, in);
  if (ship_class == nullptr || !ship_class->launcher) return 0.0f;
  // Above zero and at most 120 as the class decodes, so the share below is always finite.
  const float reload_s = ship_class->launcher->launcher_value_1;
  // FIXME: the wipe runs from the salvo's last launch while the missiles row counts "next" from its
  // first, so for the few ticks of a salvo run the row reads "next 0.0 s" while the wipe still shows.
  // Each follows its own rule; they should agree on one.
  const auto last = in.view.contents().missiles.last_launch(ship.ship);
  if (!last) return 0.0f;
  const std::uint64_t ticks = vey_shader_common::ticks_of(reload_s);
  // The sum below is unsigned and would wrap to a small tick, so a launch tick too close to the
  // maximum counts as no reload.
  if (ticks > std::numeric_limits<std::uint64_t>::max() - last->second) return 0.0f;
  // With a reload of 8 seconds and 2 still to run, the share is 0.25. The cap holds it at one if
  // the time left comes out longer than the reload.
  const float left_s = std::chrono::duration<float>(figures::until(last->second + ticks, in.time)).count();
  return std::min(left_s / reload_s, 1.0f);
}

WipeRim wipe_rim(Rect square, float share) {
  const float turn = std::min(share, 1.0f);
  const Vec2 centre{(square.min.x + square.max.x) / 2, (square.min.y + square.max.y) / 2};
  // Half the width is used for both axes, so the rectangle has to be a square.
  const float half = (square.max.x - square.min.x) / 2;
  WipeRim rim;
  rim.push_back(on_square(centre, half, 0.0f));
  // The corners lie at odd eighths of a turn. The strict comparison keeps a share exactly on a
  // corner from adding that point twice. A share of 0.5 gives the top, two corners and the bottom
  // centre. All four corners with the two end points make six, the full size of the rim's array,
  // which `push_back` does not check.
  for (const float corner : {0.125f, 0.375f, 0.625f, 0.875f}) {
    if (corner < turn) rim.push_back(on_square(centre, half, corner));
  }
  rim.push_back(on_square(centre, half, turn));
  return rim;
}

void paint_wipe(const Pen& pen, Rect square, float share) {
  // Written as a negation so that a NaN share is turned away too.
  if (!(share > 0.01f)) return;
  const WipeRim rim = wipe_rim(square, share);
  const Vec2 centre{(square.min.x + square.max.x) / 2, (square.min.y + square.max.y) / 2};
  // The rim holds only outer points; the fan joins them to the centre passed beside them.
  pen.painter().fan(pen.layer, centre, rim.points(), palette::kWipe);
}

void paint_count(const Pen& pen, Rect cell, const std::pair<std::string, std::string_view>& count, Premul colour,
                 PanelsOut& out) {
  // The text sits 4 points in from the right edge and 2 up from the bottom, and its drawn
  // rectangle becomes the tip's hover area.
  const Rect r = pen.say(Anchor::kBottomRight, count.first, kCountFont, colour, {cell.max.x - 4, cell.max.y - 2});
  pen.tip(out, r, count.second);
}

}  // namespace vey_client::play::ui::panels::arms
