/*
 * Flattens a scene's overlays into one list of item records. `items` resolves each entry's target
 * to an anchor and lets `Emit` fill the record for the entry's type; range rings and bearing ticks
 * come after, both placed on the spoke anchor. The kinds share the fields `values`, `progress` and
 * `value`, so what a field holds depends on `item_kind`: `progress` is a radius for a ring but a
 * completed fraction for a lock.
 */
#include "vey-render/src/overlay/items/items.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vey_render::overlay::items {

namespace {

using vey_shader_common::Anchor;

// The record is value-initialised, so callers set only the fields their kind uses.
OverlayItem item_of(const Anchor& anchor, std::uint32_t kind, const Style& style) {
  OverlayItem item{};
  item.anchor = anchor;
  item.item_kind = kind;
  item.style = style_record(style);
  return item;
}

// A direction of unit length, or zero when it has none worth normalising.
std::array<float, 3> unit_or_zero(const std::array<float, 3>& d) {
  const float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // Written as a negated range so that NaN fails it too, along with infinity. {3, 0, 4} has square
  // 25 and length 5, giving {0.6, 0, 0.8}.
  if (!(squared > 0.0f && squared < 1e30f)) return {0.0f, 0.0f, 0.0f};
  const float length = std::sqrt(squared);
  return {d[0] / length, d[1] / length, d[2] / length};
}

// The ring's arrow heads: code 2 draws none (0), code 0 points them along n × (p − T) (1),
// anything else the other way (2).
std::uint32_t ring_heads(std::uint8_t code) { return code == 2 ? 0u : code == 0 ? 1u : 2u; }

// Seconds from `a` to `b`, the ticks taken as a signed difference.
double seconds_between(view::RenderTime a, view::RenderTime b) {
  // Subtracting the ticks as integers first keeps precision at large tick counts. From tick 10 +
  // 0.5 to tick 14 + 0.0 is 3.5 ticks, or 0.175 s.
  const auto ticks = static_cast<std::int64_t>(b.tick - a.tick);
  return (double(ticks) + (double(b.fraction) - double(a.fraction))) * 0.05;
}

// Lives for one std::visit call: it holds references to the caller's anchor and list. std::visit
// needs a call for every entry type, which is why even the hologram has an overload.
struct Emit {
  const SceneTargets& scene;
  std::uint32_t ship_rows;
  view::RenderTime now;
  const Anchor& target;
  std::vector<OverlayItem>& out;

  void operator()(const entry::Ring& ring) const {
    OverlayItem item = item_of(target, 0, ring.style);
    std::copy(ring.normal.begin(), ring.normal.end(), item.values);
    item.progress = ring.radius;
    item.item_flags = ring_heads(ring.code);
    out.push_back(item);
  }
  void operator()(const entry::ScreenRing& ring) const {
    OverlayItem item = item_of(target, 1, ring.style);
    item.progress = ring.radius_px;
    item.value = ring.margin_px;
    out.push_back(item);
  }
  void operator()(const entry::Line& line) const {
    OverlayItem item = item_of(target, 2, line.style);
    // A second target the scene does not hold leaves anchor B empty: the segment is not drawn.
    item.second_anchor = target_anchor(scene, ship_rows, line.to).value_or(Anchor{});
    item.progress = line.short_of;
    out.push_back(item);
  }
  void operator()(const entry::Arrow& arrow) const {
    OverlayItem item = item_of(target, 4, arrow.style);
    const auto d = unit_or_zero(arrow.direction);
    std::copy(d.begin(), d.end(), item.values);
    item.value = arrow.length;
    out.push_back(item);
  }
  // Each segment starts where the last ended: target to first point, first to second, and so on. N
  // points give N items, and an empty path gives none.
  void operator()(const entry::Path& path) const {
    Anchor from = target;
    for (const GridPos& point : path.points) {
      OverlayItem item = item_of(from, 3, path.style);
      item.second_anchor = fixed_anchor(point);
      out.push_back(item);
      from = item.second_anchor;
    }
  }
  void operator()(const entry::DropLine& e) const { out.push_back(item_of(target, 5, e.style)); }
  void operator()(const entry::Dot& dot) const {
    OverlayItem item = item_of(target, 6, dot.style);
    item.progress = dot.size_px;
    item.value = dot.cross_px.value_or(0.0f);
    // The flag tells a cross of size 0 from no cross, as both store 0 in `value`.
    item.item_flags = dot.cross_px ? 4u : 0u;
    out.push_back(item);
  }
  void operator()(const entry::Halo& e) const { out.push_back(item_of(target, 7, e.style)); }
  void operator()(const entry::Pointers& e) const { out.push_back(item_of(target, 8, e.style)); }
  void operator()(const entry::Lock& lock) const {
    // A lock with no times is not in the making and counts as complete.
    const float progress = lock.making ? lock_progress(*lock.making, now) : 1.0f;
    out.push_back(OverlayItem::lock(target, lock.making.has_value(), style_record(lock.style), progress));
  }
  void operator()(const entry::Chevron& chevron) const {
    OverlayItem item = item_of(target, 10, chevron.style);
    item.item_flags = std::uint32_t(chevron.flag) * 16u;
    out.push_back(item);
  }
  void operator()(const entry::Badge& e) const { out.push_back(item_of(target, 11, e.style)); }
  void operator()(const entry::Hologram&) const {}  // drawn by the hologram draws
};

}  // namespace

OverlayStyle style_record(const Style& style) {
  const std::uint32_t flags = (style.dashed ? 1u : 0u) | (style.never_dimmed ? 2u : 0u) | (style.pulsing ? 4u : 0u);
  return OverlayStyle{style.colour, style.width, flags, 0u};
}

float lock_progress(const LockTimes& times, view::RenderTime now) {
  const double duration = seconds_between(times.start, times.end);
  // A zero or negative duration counts as complete and avoids the division. Otherwise a lock from
  // tick 100 to 140 stands at 0.25 at tick 110, with equal fractions.
  if (!(duration > 0.0)) return 1.0f;
  return float(std::clamp(seconds_between(times.start, now) / duration, 0.0, 1.0));
}

void spoke_bearings(const BearingTicks& ticks, const Anchor& spoke, std::vector<OverlayItem>& out) {
  if (ticks.step_degrees == 0) return;
  // Rounds up, so a step that does not divide 360 still covers the circle: 50 gives 8 ticks, at 0
  // to 350 degrees, with a last gap of 10. The zero check above keeps this division valid.
  const std::uint32_t count = (360u + ticks.step_degrees - 1u) / ticks.step_degrees;
  for (std::uint32_t k = 0; k < count; ++k) {
    const double theta = double(k * ticks.step_degrees) * (std::numbers::pi / 180.0);
    OverlayItem item = item_of(spoke, 4, Style{kBearingColour, 1.0f});
    // Bearing 0 points along -z and 90 along +x; y stays zero, so the ticks lie flat.
    item.values[0] = float(std::sin(theta));
    item.values[2] = float(-std::cos(theta));
    item.progress = ticks.from;
    item.value = ticks.to;
    out.push_back(item);
  }
}

void items(const Overlays& overlays, const SceneTargets& scene, std::uint32_t ship_rows, view::RenderTime now,
           std::vector<OverlayItem>& out) {
  out.clear();
  for (const Overlay& entry : overlays.entries) {
    const auto target = target_anchor(scene, ship_rows, entry.target);
    if (!target) continue;
    std::visit(Emit{scene, ship_rows, now, *target, out}, entry.kind);
  }
  const auto spoke = target_anchor(scene, ship_rows, overlays.spoke);
  // Without a spoke the rings and bearings are dropped, but the entries' items already in `out`
  // stay.
  if (!spoke) return;
  for (const RangeRing& ring : overlays.rings) {
    OverlayItem item = item_of(*spoke, 0, ring.style);
    // The normal is +y, so the ring lies in the xz plane; its flags stay 0, which means no arrow
    // heads.
    item.values[1] = 1.0f;
    item.progress = ring.radius;
    out.push_back(item);
  }
  if (overlays.bearings) spoke_bearings(*overlays.bearings, *spoke, out);
}

}  // namespace vey_render::overlay::items
