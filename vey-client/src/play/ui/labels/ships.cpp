/*
 * Draws shield and hull bars and name labels beneath the marks of a small set of ships. Ids gather
 * in an ordered set that drops duplicates; a first loop then places each ship that is seen and has
 * a mark, paints its bars at once and queues its name. The queued names are sorted by importance
 * and placed one by one against those already drawn, so an early name can crowd out a later one.
 * `out` carries the shared state: lent lock lists, the text the queued names point into, and the
 * list of ships that got a name.
 */
#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <compare>
#include <memory_resource>
#include <set>

#include <fmt/format.h>

#include "vey-client/src/play/ui/figures.hpp"
#include "vey-client/src/play/ui/labels/kinds.hpp"
#include "vey-client/src/play/ui/labels/mark_place.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/tactical/locks.hpp"
#include "vey-client/src/play/ui/look.hpp"
#include "vey-client/src/play/ui/screen_mark.hpp"
#include "vey-client/src/play/ui/weapons/locks.hpp"

namespace vey_client::play::ui::labels {

namespace {

using vey_protocol::ShipId;
using vey_shader_common::vec3;

// Pixel offsets from the mark's lower edge. The bars' box is 34 wide and 7 high, so with the gap
// of 1 each bar is 3 high. A name starts at 17, which leaves 4 below the bars' bottom at 13.
constexpr float kBarHalfWidth = 17.0f;
constexpr float kBarTop = 6.0f;
constexpr float kBarBottom = 13.0f;
constexpr float kBarGap = 1.0f;
constexpr float kBelowBars = 17.0f;
constexpr float kBelowMark = 3.0f;

// A name waiting for its turn. `text` is a view into text that `out.text` keeps, so that must stay
// in place until the drawing loop. `distance` is from the camera's origin and serves the sort; the
// distance in an enemy's words is measured separately.
struct Name {
  std::string_view text;
  ShipId ship;
  float x;
  float y;
  float distance;
  Premul colour;
  std::uint8_t rank;
};

float metres_length(vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The ship's class maxima (hull, shield) and shield regain; none while a station's are not known.
struct Maxima {
  std::uint32_t hull;
  std::uint32_t shield;
  float regen_per_s;
};
std::optional<Maxima> maxima_of(const picture::SeenShip& ship, const LabelIn& in) {
  const picture::Contents& contents = in.view.contents();
  const vey_protocol::ShipClass* ship_class = contents.classes.find(ship.class_id);
  if (ship_class == nullptr) return std::nullopt;
  const float regen = ship_class->shield_regen_per_s.get();
  if (const auto* kind = std::get_if<vey_protocol::class_kind::Ship>(&ship_class->kind)) {
    return Maxima{kind->strength.hull, kind->strength.shield, regen};
  }
  // A class of another kind than `Ship` takes its strength from the running match, by the ship's
  // team; in any other match status there is none, and the caller then draws no bars.
  const auto* running = std::get_if<vey_protocol::match_status::Running>(&contents.status);
  if (running == nullptr) return std::nullopt;
  return Maxima{running->stations[ship.team].hull, running->stations[ship.team].shield, regen};
}

// A value above the maximum counts as full (120 of 100 gives 1), and a maximum of 0 gives 0 where
// the division would have no meaning.
float share(std::uint64_t value, std::uint32_t most) {
  return most == 0 ? 0.0f : static_cast<float>(std::min<std::uint64_t>(value, most)) / static_cast<float>(most);
}

// Zero while the class is unknown or its body is not loaded; the caller's floor of
// `kLeastMarkRadius` still keeps the label off the mark's centre.
float body_length(const LabelIn& in, vey_protocol::ClassId class_id) {
  const vey_protocol::ShipClass* ship_class = in.view.contents().classes.find(class_id);
  if (ship_class == nullptr) return 0.0f;
  const auto body = in.view.tables().bodies.find(ship_class->asset);
  return body == in.view.tables().bodies.end() || body->second == nullptr ? 0.0f : body->second->length_m();
}

}  // namespace

void ships(Out& out, const LabelIn& in) {
  const picture::Contents& contents = in.view.contents();
  const Ui& ui = in.ui;
  std::optional<ShipId> hovered;
  if (ui.hover.under) {
    if (const auto* ship = std::get_if<under::Ship>(&ui.hover.under->is)) hovered = ship->ship;
  }
  std::optional<ShipId> item_ship;
  if (ui.selection.item) {
    if (const auto* ship = std::get_if<item::Ship>(&ui.selection.item->is)) item_ship = ship->ship;
  }
  // The considered ships (the hovered and selected ships, their locks and the threats) are a few:
  // their lists live in room on the stack, and only an unusually long list takes any from the heap.
  std::array<std::byte, 4096> room;
  // Must be declared before the set and the vectors that draw on it, so that it outlives them.
  std::pmr::monotonic_buffer_resource pool(room.data(), room.size());
  std::pmr::set<ShipId> considered(&pool);
  if (hovered) considered.insert(*hovered);
  if (ui.selection.ship) {
    considered.insert(*ui.selection.ship);
    weapons::locks_of(*ui.selection.ship, in.view, out.locks.held);
    for (const picture::SeenLock& lock : out.locks.held) considered.insert(lock.target);
  }
  if (item_ship) considered.insert(*item_ship);
  for (const tactical::Threat& threat : tactical::lent_or_made(in.view, out.locks.frame).threats) {
    considered.insert(threat.ship);
  }

  // Enemy distances are measured from the selected ship, else from the camera's focus.
  const vey_shader_common::GridPos origin = in.camera.view.origin;
  // An offset from the same origin as `mark->place`, so the two can be subtracted below. The focus
  // stands when the selected ship is not drawn.
  vec3 measure = camera::offset_m(origin, ui.camera.rig.focus());
  if (ui.selection.ship) {
    if (const auto drawn = in.view.drawn(*ui.selection.ship, origin, in.time)) measure = drawn->place;
  }
  const auto viewer_team = in.view.team();
  const bool names_on = in.settings.names && in.settings.names_allowed;

  std::pmr::vector<Name> names(&pool);
  for (const ShipId id : considered) {
    const auto seen = contents.ships.seen(id, contents.viewer);
    if (!seen) continue;
    const auto mark = screen_mark(in.view, id, in.time, in.camera.view);
    if (!mark) continue;
    const vey_shader_common::vec2* offset = ui.labels.push.offsets.find(id);
    const float x = mark->at.x + (offset != nullptr ? offset->x : 0.0f);
    const float distance = metres_length(mark->place);
    const float radius = projected_radius_px(in.camera.view, distance, body_length(in, seen->class_id) / 2.0f);
    float y = mark->at.y + (offset != nullptr ? offset->y : 0.0f) + std::fmax(radius, kLeastMarkRadius);
    // 0 for the selected ships, 1 for the hovered one, 2 for the rest; a ship both selected and
    // hovered is 0.
    const std::uint8_t rank = (id == ui.selection.ship || id == item_ship) ? 0 : id == hovered ? 1 : 2;

    const auto most = maxima_of(*seen, in);
    if (rank <= 1 && in.settings.health_on_hover && most && seen->health != nullptr) {
      // The shield is worked out for the current tick from its regain, while the hull is used as
      // stored.
      const float shield = share(seen->health->shield_at(in.time.tick, most->shield, most->regen_per_s), most->shield);
      const float hull = share(seen->health->strength.hull, most->hull);
      look::two_bars(out.ui, kLabelLayer, Rect{{x - kBarHalfWidth, y + kBarTop}, {x + kBarHalfWidth, y + kBarBottom}},
                     kBarGap, look::Bar{shield, palette::kShield}, look::Bar{hull, palette::kText});
      y += kBelowBars;
    } else {
      y += kBelowMark;
    }

    // Checked after the bars, so switching names off leaves the bars in place.
    if (!names_on) continue;
    const bool enemy = viewer_team && seen->team != *viewer_team;
    const bool own = seen->owner && *seen->owner == contents.viewer;
    // Of the ships not known as enemies, just the selected and the viewer's own are named: a
    // hovered teammate's ship gets bars but no name. Without a viewer team no ship counts as an
    // enemy.
    if (!enemy && rank != 0 && !own) continue;
    // Every candidate's text is written, though only the nearest are drawn: the kept text takes
    // them all without heap once it has grown to a busy frame.
    const NumberedName name{contents.classes, seen->class_id, seen->number};
    std::string_view text;
    if (enemy) {
      const vec3 d(mark->place.x - measure.x, mark->place.y - measure.y, mark->place.z - measure.z);
      text = out.text.format(FMT_COMPILE("{} · {}"), name, figures::distance_words(metres_length(d)));
    } else {
      text = out.text.format(FMT_COMPILE("{}"), name);
    }
    names.push_back(Name{text, id, x, y, distance, team_colour(*seen, in), rank});
  }

  // The id breaks ties, so equal distances cannot make labels swap between frames. `strong_order`
  // also orders non-numbers, which a plain `<` would not do consistently for the sort.
  std::ranges::sort(names, [](const Name& a, const Name& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (const auto order = std::strong_order(a.distance, b.distance); order != 0) return order < 0;
    return a.ship < b.ship;
  });
  std::pmr::vector<Rect> placed(&pool);
  for (Name& name : names) {
    // Counts drawn names, so a name skipped for overlap uses up no place.
    if (placed.size() >= kMostNames) break;
    const Laid laid = out.lay(name.text, name.colour);
    const Rect box = pass::placed(Anchor::kTop, {name.x, name.y}, laid.size);
    // Rank 0 is drawn even over another name; as it sorts first, the lower ranks give way to it.
    if (name.rank != 0 && std::ranges::any_of(placed, [&](const Rect& r) { return meet(box, r); })) continue;
    out.draw(name.text, laid, box, {});
    placed.push_back(box);
    out.named.push_back(name.ship);
  }
}

}  // namespace vey_client::play::ui::labels
