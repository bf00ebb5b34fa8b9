/*
 * Places the picked item in the drawn scene, then measures, lays out and paints its panel. `place`
 * reduces a ship, rock or volley to one `Placed` record, and `show` stops there if it gives none.
 * Next come the fact lines, the buttons from `buttons` and their boxes from `flow`, all before
 * painting, since the panel's height depends on them. Buttons, keys, widths and boxes sit in the
 * panels' room and are matched by index. A click only adds the button's act to the output.
 */
#include "vey-client/src/play/ui/panels/item.hpp"

#include <fmt/format.h>

#include <cmath>

#include "vey-client/src/play/ui/casing.hpp"
#include "vey-client/src/play/ui/figures.hpp"
#include "vey-client/src/play/ui/look.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/panels/cards.hpp"
#include "vey-client/src/play/ui/panels/frame_locks.hpp"
#include "vey-client/src/play/ui/panels/room.hpp"
#include "vey-client/src/play/ui/panels/rows.hpp"
#include "vey-client/src/play/ui/pick_modes.hpp"
#include "vey-client/src/play/ui/shown.hpp"
#include "vey-client/src/play/ui/tactical/locks.hpp"
#include "vey-client/src/play/ui/volleys.hpp"
#include "vey-client/src/play/ui/weapons/locks.hpp"
#include "vey-client/src/play/ui/weapons/state.hpp"

namespace vey_client::play::ui::panels::item {

namespace {

namespace proto = vey_protocol;
using keys::CommandKind;
using vey_shader_common::GridPos;
using vey_shader_common::vec3;

// Used both to measure a button's label and to draw it; the two must agree or the words would not
// fit their box.
constexpr pass::TextStyle kLabelStyle{Family::Rajdhani600, 11.0f, palette::kText, 0.88f};
constexpr Font kKeyFont{Family::PlexMono400, 11.0f};

std::optional<picture::SeenShip> seen(proto::ShipId ship, const PictureView& view) {
  return view.contents().ships.seen(ship, view.contents().viewer);
}

// Seen with a team, the viewer with a team, and the two differ. (A ship id is never zero.)
bool enemy(proto::ShipId ship, const PictureView& view) {
  const auto found = seen(ship, view);
  const auto team = view.team();
  return found && team && found->team != *team;
}

// Metres from the drawn-scene origin.
vec3 metres(GridPos g, GridPos origin) {
  // Subtracts in double and narrows to float only afterwards, so a small offset between two large
  // grid coordinates is not rounded away. There are 128 grid units to the metre: 1280 against an
  // origin of 640 gives 5.
  return vec3(static_cast<float>((static_cast<double>(g.x) - origin.x) / 128.0),
              static_cast<float>((static_cast<double>(g.y) - origin.y) / 128.0),
              static_cast<float>((static_cast<double>(g.z) - origin.z) / 128.0));
}

float length(vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Premul side(std::optional<proto::ShipId> owner_ship, std::uint8_t team, const PictureView& view) {
  const picture::Contents& contents = view.contents();
  // The launcher settles the colour only while it is seen and belongs to the viewer. Otherwise the
  // team decides, so a volley from the viewer's own ship takes the team colour once that ship is
  // out of sight.
  if (owner_ship) {
    const auto launcher = seen(*owner_ship, view);
    if (launcher && launcher->owner == contents.viewer) return palette::kOwn;
  }
  const auto viewer_team = view.team();
  // Without a team of their own the viewer has neither friends nor foes, so the colour stays
  // neutral.
  if (!viewer_team) return palette::kText;
  return picture::team_byte(*viewer_team) == team ? palette::kTeam : palette::kAlarm;
}

// What the panel shows of the item: title, colour, place in metres, the sub line's makings.
struct Placed {
  std::string title;
  Premul colour;
  vec3 at;
  // Exactly one of `ship`, `diameter` and `volley` is set by `place`; `show` picks its line of
  // facts by that and reads `volley` unchecked when the other two are empty.
  std::optional<picture::SeenShip> ship;
  float speed = 0;
  std::optional<float> diameter;  // a rock's
  // Points into the watch list of the UI, so it holds only as long as that list is left alone.
  const ShownVolley* volley = nullptr;
};

std::optional<Placed> place(const Item& picked, const PanelsIn& in) {
  const PictureView& view = in.view;
  if (const auto* s = std::get_if<ui::item::Ship>(&picked.is)) {
    const auto ship = seen(s->ship, view);
    // An unknown class counts as not placeable, because `show` looks the class up again and uses
    // it without a test.
    if (!ship || view.contents().classes.find(ship->class_id) == nullptr) return std::nullopt;
    const auto pose = view.drawn(s->ship, in.drawn_origin, in.time);
    if (!pose) return std::nullopt;
    Premul colour = palette::kText;
    if (ship->owner == view.contents().viewer) {
      colour = palette::kOwn;
    } else if (const auto team = view.team()) {
      colour = ship->team == *team ? palette::kTeam : palette::kAlarm;
    }
    return Placed{picked.name(view), colour, pose->place, ship, length(pose->velocity), std::nullopt, nullptr};
  }
  if (const auto* r = std::get_if<ui::item::Rock>(&picked.is)) {
    const auto& rocks = view.picture().field().rocks;
    // A picked index past the end of the current field gives no panel instead of a read out of
    // bounds.
    if (r->index >= rocks.size()) return std::nullopt;
    return Placed{picked.name(view), palette::kText, metres(rocks[r->index].centre, in.drawn_origin), std::nullopt, 0,
                  rocks[r->index].radius_m * 2, nullptr};
  }
  const auto& v = std::get<ui::item::Volley>(picked.is);
  for (const ShownVolley& shown : in.ui.watch.volleys) {
    // Matched by missile id against the volleys now on show; when none fits, the panel is absent
    // for the frame while the pick stays.
    if (shown.missile != v.volley) continue;
    return Placed{volleys::title(shown), side(shown.facts.launcher, shown.facts.team, view),
                  metres(shown.place, in.drawn_origin), std::nullopt, 0, std::nullopt, &shown};
  }
  return std::nullopt;
}

}  // namespace

// The run points at the job's text, so the job must outlive it.
pass::TextRun LabelJob::run() const { return pass::TextRun{text, kLabelStyle}; }

LabelJob label_job(std::string_view label) {
  LabelJob job{std::string(label)};
  upper_case(job.text);
  return job;
}

void flow(std::span<const float> widths, std::vector<Rect>& boxes) {
  boxes.clear();
  float x = 0;
  float y = 0;
  for (const float width : widths) {
    // Wraps only when something already stands in the row, so a button wider than the block cannot
    // leave an empty row above it. Widths 100, 120 and 80 give boxes at x 0 and 104 in the first
    // row; the third would end at 308, past 284, and starts the next row at y 24.
    if (x > 0 && x + width > kBlockWidth) {
      x = 0;
      y += 24;
    }
    boxes.push_back(Rect{{x, y}, {x + width, y + 20}});
    x += width + 4;
  }
}

std::string_view locking(std::span<const picture::SeenLock> enemy_locks, proto::ShipId ship, const PictureView& view,
                         KeptText& text) {
  text.open();
  for (const picture::SeenLock& lock : enemy_locks) {
    if (lock.locker != ship) continue;
    // Nothing written yet means this is the first match, which takes the prefix; later ones take a
    // comma. Targets A and B give "⚠ locking A, B", and no match leaves the text empty.
    text.add(text.written().empty() ? "⚠ locking " : ", ");
    text.add(ship_name(view, lock.target));
  }
  return text.close();
}

std::size_t buttons(const PanelsIn& in, const Item& picked, std::vector<Button>& made) {
  std::size_t count = 0;
  // The next button, its label written over the last frame's in the same room.
  const auto add = [&](std::string_view label, const Act& act, keys::Command key) -> Button& {
    // Growing the vector can move the buttons, so a reference returned by `add` is good only until
    // the next `add`.
    if (count == made.size()) made.push_back(Button{std::string(), act, key});
    Button& button = made[count++];
    button.label.assign(label);
    button.act = act;
    button.key = key;
    return button;
  };
  const auto& selected = in.ui.selection.ship;
  const auto* target = std::get_if<ui::item::Ship>(&picked.is);
  // Locking needs a selected ship to do it and a target known to be an enemy; otherwise the row
  // starts with the item acts.
  if (target != nullptr && selected && enemy(target->ship, in.view)) {
    const auto lock = weapons::lock_on(*selected, target->ship, in.view);
    const keys::Command key{CommandKind::Lock};
    if (!lock) {
      // Full locks change only the label: the button still carries the lock act and its key.
      add(weapons::locks_full(*selected, in.view).full ? "Lock (full)" : "Lock", act::LockTarget{target->ship, 0}, key);
    } else if (const auto* making = std::get_if<proto::lock_state::Making>(&*lock)) {
      // A lock still in the making already offers the unlock act, so a click during the countdown
      // gives it up.
      Button& button = add("Locking ", act::UnlockTarget{target->ship, 0}, key);
      button.label += weapons::state::seconds_words(figures::until(making->tick, in.time));
    } else {
      add("Unlock", act::UnlockTarget{target->ship, 0}, key);
    }
  }
  if (selected) {
    bool follow = false;
    if (target != nullptr) {
      const auto found = seen(target->ship, in.view);
      const auto team = in.view.team();
      follow = found && team && found->team == *team;
    }
    const struct {
      CommandKind command;
      std::string_view label;
    } acts[] = {{CommandKind::Approach, follow ? "Follow" : "Approach"},
                {CommandKind::Orbit, "Orbit"},
                {CommandKind::Facing, "Point to"}};
    for (const auto& a : acts) {
      // Acts that do not exist for this pair of ship and item get no button, so the row's length
      // varies from frame to frame.
      const auto item_act = pick_modes::on_item(keys::Command{a.command}, picked, *selected, in.view);
      if (!item_act) continue;
      // `on_item` answers with a variant of its own; the visit takes out the act it holds and
      // wraps it in the wider `Act`.
      add(a.label, std::visit([](const auto& x) { return Act{x}; }, *item_act), keys::Command{a.command});
    }
  }
  // Stands outside the test for a selected ship, so there is at least one button for any picked
  // item.
  add("Focus", act::FollowItem{picked}, keys::Command{CommandKind::FocusItem});
  return count;
}

std::optional<Rect> show(const Pen& pen, const PanelsIn& in, PanelsOut& out) {
  if (!in.ui.selection.item) return std::nullopt;
  const Item& picked = *in.ui.selection.item;
  const auto placed = place(picked, in);
  if (!placed) return std::nullopt;
  const PictureView& view = in.view;

  // The distance from the selected ship as drawn, else from the camera's focus.
  vec3 from = metres(in.ui.camera.rig.focus(), in.drawn_origin);
  if (in.ui.selection.ship) {
    // If the selected ship has no drawn pose, the camera's focus set above stays as the starting
    // point.
    if (const auto pose = view.drawn(*in.ui.selection.ship, in.drawn_origin, in.time)) from = pose->place;
  }
  const vec3 d{placed->at.x - from.x, placed->at.y - from.y, placed->at.z - from.z};
  const float distance = length(d);

  ItemRoom& room = out.room().item;
  KeptText& text = out.text();
  std::string_view sub;
  std::optional<std::string_view> locking_line;
  if (placed->ship) {
    // Not null here: `place` has already turned away a ship whose class is missing.
    const proto::ShipClass* ship_class = view.contents().classes.find(placed->ship->class_id);
    sub = text.format("{} · {} · {} · {:.0f} m/s", ship_class->name.text(), owner_name(placed->ship->owner, view),
                      figures::distance_words(distance), placed->speed);
    if (enemy(placed->ship->ship, view)) {
      // Asked for enemies only, so other items do not cause the lock record to be made.
      const std::string_view line = locking(frame_locks(in, out).enemy, placed->ship->ship, view, text);
      if (!line.empty()) locking_line = line;
    }
  } else if (placed->diameter) {
    sub = text.format("{} across · {}", figures::distance_words(*placed->diameter), figures::distance_words(distance));
  } else {
    sub = text.keep(volleys::sub(*placed->volley, distance, view));
  }

  const std::size_t count = buttons(in, picked, room.buttons);
  // The room may still hold buttons from a frame that had more of them, so only the first `count`
  // are valid now.
  const std::span<const Button> made(room.buttons.data(), count);
  room.keys.clear();
  room.widths.clear();
  for (const Button& b : made) {
    // A key bound to nothing shows as none.
    std::string_view key;
    if (const auto label = in.bindings.label_view(b.key)) key = text.keep(*label);
    const UpperCased raised(b.label);
    const pass::TextRun label_run{raised.text(), kLabelStyle};
    // The 16 is 8 of padding on each side. A label 40 wide with a key 10 wide makes 16 + 40 + 10 +
    // 5 = 71; drawing puts the key at 8 and the label at 23, which ends at 63 and leaves 8 free.
    float width = 16 + pen.context->lay_out({&label_run, 1}, std::nullopt).size.x;
    if (!key.empty()) {
      const pass::TextRun key_run{key, pass::TextStyle{kKeyFont.family, kKeyFont.size, palette::kMuted, 0.0f}};
      width += pen.context->lay_out({&key_run, 1}, std::nullopt).size.x + 5;
    }
    room.keys.push_back(key);
    room.widths.push_back(width);
  }
  flow(room.widths, room.boxes);
  const std::vector<Rect>& boxes = room.boxes;
  // Rows only go down, so the last box has the lowest edge.
  const float block_height = boxes.empty() ? 20.0f : std::max(20.0f, boxes.back().max.y);

  const float left = pen.screen.max.x - 314;
  const float top = pen.screen.min.y + 10;
  // The 79 is 51 down to the first line, 18 for the facts and 10 of margin at the bottom. A ship
  // with one row of buttons and no locking line gives 79 + 20 + 14 = 113. The same 18 and 14 are
  // added to `y` below, so a change to one needs the other.
  float height = 79 + block_height + (locking_line ? 18.0f : 0.0f) + (placed->ship ? 14.0f : 0.0f);
  const Rect panel{{left, top}, {left + 304, top + height}};
  look::paint_panel_on(pen.painter(), pen.layer, panel, palette::kPanelFill);
  (void)pen.heading("Selected item", palette::kMuted, {left + 10, top + 10});
  out.row(placed->title, pen.say(Anchor::kLeft, placed->title, {Family::Rajdhani600, 18.0f},
                                          placed->colour, {left + 10, top + 39}));
  float y = top + 51;
  if (locking_line) {
    out.kept_row(*locking_line, pen.say(Anchor::kLeft, *locking_line, {Family::Rajdhani500, 12.0f},
                                             palette::kAlarm, {left + 10, y + 9}));
    y += 18;
  }
  out.kept_row(sub, pen.say(Anchor::kLeft, sub, {Family::Rajdhani500, 12.0f}, palette::kMuted, {left + 10, y + 9}));
  y += 18;
  if (placed->ship) {
    const Rect bars{{left + 10, y + 4}, {left + 294, y + 10}};
    const auto [shield, hull] = cards::shares(placed->ship->ship, in);
    look::two_bars(pen.painter(), pen.layer, bars, 2.0f, {shield, palette::kShield}, {hull, palette::kText});
    pen.tip(out, bars, "Shield (top) and hull (bottom)");
    y += 14;
  }
  // Each button's words first; the row joins them once the buttons are drawn.
  for (std::size_t i = 0; i < made.size(); ++i) {
    const Rect box{{left + 10 + boxes[i].min.x, y + boxes[i].min.y}, {left + 10 + boxes[i].max.x, y + boxes[i].max.y}};
    const bool over = pen.pointed(box);
    pen.painter().rect_stroke(pen.layer, box, 0.0f, pass::Stroke{1.0f, over ? palette::kWhite : palette::kOutline});
    const float middle = (box.min.y + box.max.y) / 2;
    float x = box.min.x + 8;
    // Must follow the rule used for the width: an unbound key takes no room, and the label starts
    // at the padding.
    if (!room.keys[i].empty()) {
      x = pen.say(Anchor::kLeft, room.keys[i], kKeyFont, palette::kMuted, {box.min.x + 8, middle}).max.x + 5;
    }
    const UpperCased raised(made[i].label);
    const pass::TextRun run{raised.text(), kLabelStyle};
    (void)pen.write(Anchor::kLeft, {&run, 1}, {x, middle});
    if (pen.clicked && over) out.acts.emplace_back(made[i].act);
  }
  text.open();
  for (std::size_t i = 0; i < made.size(); ++i) {
    if (i > 0) text.add(" · ");
    if (!room.keys[i].empty()) text.add_format("{} ", room.keys[i]);
    // The reported row uses the label as given, not the upper-cased form on screen. An "Unlock"
    // with key X beside an unbound "Focus" reads "X Unlock · Focus".
    text.add(made[i].label);
  }
  out.kept_row(text.close(), Rect{{left + 10, y}, {left + 294, y + block_height}});
  out.solid.push_back(panel);
  out.see_through("item", panel);
  return panel;
}

}  // namespace vey_client::play::ui::panels::item
