/*
 * Picks the shape that stands for a ship class and turns it into points for two uses: a panel
 * cell, or a mark around a centre. A shape is chosen once, from a built-in table or from the
 * outline of a loaded hull, and each placement then reads it without changing it. Both kinds of
 * shape are turned to face the way the use needs, nose right in a cell and nose up in a mark. The
 * two mark calls share one routine, so their points and their failures agree.
 */
#include "vey-client/src/play/ui/icons.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace vey_client::play::ui {

namespace {

constexpr Vec2 kDesignCentre{20.0f, 11.0f};
constexpr std::array kFrigateDesign{Vec2{4, 11}, Vec2{14, 6}, Vec2{36, 11}, Vec2{14, 16}};
constexpr std::array kSpaceship4Design{Vec2{2, 11}, Vec2{10, 4}, Vec2{34, 5}, Vec2{38, 11}, Vec2{34, 17}, Vec2{10, 18}};
// An outline mark is this many times the mark's size from its lowest point to its highest.
constexpr float kOutlineMarkHeight = 3.2f;
// A design mark is a tenth of the mark's size a design unit.
constexpr float kDesignMarkUnits = 10.0f;

// Starts inside out, so the first point taken sets both corners. With no point taken, width and
// height come out as minus infinity, which the callers' greater-than-zero tests turn away.
struct IconBox {
  Vec2 min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  Vec2 max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  void take(Vec2 p) {
    min = {std::fmin(min.x, p.x), std::fmin(min.y, p.y)};
    max = {std::fmax(max.x, p.x), std::fmax(max.y, p.y)};
  }
};

}  // namespace

std::span<const Vec2> design_of(std::string_view asset) {
  if (asset == "frigate") return kFrigateDesign;
  if (asset == "spaceship-4") return kSpaceship4Design;
  return {};
}

ClassIcon ClassIcon::of(const vey_protocol::AssetName& asset, const picture::AssetTables& tables, bool outline_first) {
  const std::span<const Vec2> design_points = design_of(asset.text());
  std::optional<ClassIcon> outline_icon;
  if (tables.hulls) {
    const auto hull = tables.hulls->find(asset);
    // A hull with an empty outline counts as having none, so the choice falls through to the
    // design even when outlines come first.
    if (hull != tables.hulls->end() && !hull->second.outline.empty()) {
      std::vector<Vec2> points;
      for (const vey_shader_common::vec2 p : hull->second.outline) points.push_back(Vec2{p.x, p.y});
      outline_icon = outline(std::move(points));
    }
  }
  if (outline_first && outline_icon) return std::move(*outline_icon);
  if (!design_points.empty()) return design(design_points);
  if (outline_icon) return std::move(*outline_icon);
  return none();
}

void ClassIcon::row(Rect rect, std::vector<Vec2>& placed, std::vector<Vec2>& turned) const {
  const Vec2 centre{(rect.min.x + rect.max.x) * 0.5f, (rect.min.y + rect.max.y) * 0.5f};
  placed.clear();
  if (const auto* d = std::get_if<Design>(&shape_)) {
    // Designs are moved but never scaled, so a cell smaller than the design is overrun. In a cell
    // centred on (100, 50) the frigate's nose (36, 11) lands on (116, 50).
    for (Vec2 p : d->points) placed.emplace_back(centre.x + (p.x - kDesignCentre.x), centre.y + (p.y - kDesignCentre.y));
    return;
  }
  const auto* o = std::get_if<Outline>(&shape_);
  if (o == nullptr) return;
  // A quarter turn clockwise brings the nose from +y to +x.
  turned.clear();
  IconBox box;
  for (Vec2 p : o->points) {
    turned.emplace_back(p.y, -p.x);
    box.take(turned.back());
  }
  const float width = box.max.x - box.min.x;
  const float height = box.max.y - box.min.y;
  if (!(width > 0.0f) || !(height > 0.0f)) return;
  // The smaller ratio keeps the proportions and fits both sides: a turned outline 4 by 2 in a cell
  // 40 by 22 gets min(10, 11) = 10.
  const float scale = std::fmin((rect.max.x - rect.min.x) / width, (rect.max.y - rect.min.y) / height);
  const Vec2 middle{(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f};
  for (Vec2 p : turned) placed.emplace_back(centre.x + scale * (p.x - middle.x), centre.y + scale * (p.y - middle.y));
}

namespace {

// The mark's points, each handed to `put` in order; false where the mark is none.
template <class Put>
bool mark_points(const std::variant<std::monostate, ClassIcon::Design, ClassIcon::Outline>& shape, float size,
                 Put&& put) {
  if (const auto* d = std::get_if<ClassIcon::Design>(&shape)) {
    // A quarter turn anticlockwise about the design's centre: the nose points up.
    const float unit = size / kDesignMarkUnits;
    // At size 12 a unit is 1.2 pixels, so the frigate's nose (36, 11) goes to (0, 19.2): up is +y
    // here.
    for (Vec2 p : d->points) put(unit * -(p.y - kDesignCentre.y), unit * (p.x - kDesignCentre.x));
    return true;
  }
  const auto* o = std::get_if<ClassIcon::Outline>(&shape);
  if (o == nullptr) return true;
  if (o->points.empty()) return false;
  IconBox box;
  for (Vec2 p : o->points) box.take(p);
  const float height = box.max.y - box.min.y;
  // Tested before the first `put`, so a false return leaves the caller's list empty.
  if (!(height > 0.0f) || !std::isfinite(height)) return false;
  const float scale = size * kOutlineMarkHeight / height;
  // Scaled about the outline's own origin, not the middle of its box as in `row`. At size 10 an
  // outline 4 high is scaled by 32 / 4 = 8.
  for (Vec2 p : o->points) put(p.x * scale, p.y * scale);
  return true;
}

}  // namespace

std::optional<std::vector<Vec2>> ClassIcon::mark(float size) const {
  std::vector<Vec2> points;
  if (!mark_points(shape_, size, [&](float x, float y) { points.emplace_back(x, y); })) return std::nullopt;
  return points;
}

bool ClassIcon::mark_into(float size, std::vector<std::array<float, 2>>& out) const {
  out.clear();
  return mark_points(shape_, size, [&](float x, float y) { out.push_back({x, y}); });
}

}  // namespace vey_client::play::ui
