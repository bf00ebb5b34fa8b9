#include <cmath>

#include <fmt/format.h>

#include "shader-common/src/prelude.hpp"
#include "vey-client/src/play/ui/labels/kinds.hpp"
#include "vey-client/src/play/ui/palette.hpp"
#include "vey-client/src/play/ui/screen_mark.hpp"

namespace vey_client::play::ui::labels {

namespace {

using vey_shader_common::GridPos;

constexpr std::string_view kFacingMark = "⌖";

// One drawn path of an own ship, and where a path being placed stands.
struct Course {
  picture::SeenShip ship;
  const std::vector<PathPoint>& points;
  std::optional<std::size_t> placing;  // k, while the path is being placed
  bool skip = false;                   // the point being placed is new: left out of numbers and route
};

std::optional<Vec2> on_screen(const LabelIn& in, GridPos place) {
  const auto at = screen_point(in.camera.view, camera::offset_m(in.camera.view.origin, place));
  if (!at) return std::nullopt;
  return Vec2{at->x, at->y};
}

void eta(Out& out, const LabelIn& in, const Course& course) {
  const std::size_t last = course.points.size() - 1;
  std::size_t target = last;
  if (course.skip && course.placing == last) {
    if (last == 0) return;
    target = last - 1;
  }
  const picture::Contents& contents = in.view.contents();
  const vey_protocol::ShipClass* ship_class = contents.classes.find(course.ship.class_id);
  if (ship_class == nullptr) return;
  const auto* kind = std::get_if<vey_protocol::class_kind::Ship>(&ship_class->kind);
  if (kind == nullptr) return;  // a station goes nowhere
  const auto drawn = in.view.drawn(course.ship.ship, in.camera.view.origin, in.time);
  if (!drawn) return;
  const auto start = in.camera.view.origin.moved(drawn->place);
  const auto at = on_screen(in, course.points[target].at);
  if (!start || !at) return;
  double length = 0.0;
  GridPos from = *start;
  for (std::size_t i = 0; i <= last; ++i) {
    if (course.skip && course.placing == i) continue;
    const vey_shader_common::vec3 d = camera::offset_m(from, course.points[i].at);
    length += std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    from = course.points[i].at;
  }
  // A top speed as small as a float allows makes a time past any integer: the cast saturates.
  const float seconds = std::round(static_cast<float>(length) / kind->drive.speed_cap.get());
  out.fixed(out.text.format(FMT_COMPILE("ETA ~{}s"), vey_shader_common::saturating_u32(seconds)), palette::kMuted,
            Anchor::kTopLeft, {}, {at->x + 8, at->y + 10});
}

// The point's pixel from the frame's pixels when they hold it (a pixel that is not a number is no
// place on the screen, as `on_screen` has it), else projected.
std::optional<Vec2> point_at(std::span<const std::optional<vey_shader_common::vec2>> pixels, std::size_t i,
                             const LabelIn& in, GridPos place) {
  if (i >= pixels.size()) return on_screen(in, place);
  const std::optional<vey_shader_common::vec2>& pixel = pixels[i];
  if (!pixel || !std::isfinite(pixel->x) || !std::isfinite(pixel->y)) return std::nullopt;
  return Vec2{pixel->x, pixel->y};
}

// The frame's pixels of the path points, when they put each point where `on_screen` would: taken
// through the camera's own eye, on a screen of its viewport; else none.
std::span<const std::optional<vey_shader_common::vec2>> shared_pixels(const LabelIn& in) {
  const camera::Projection& camera = in.camera;
  const bool same = camera.view.origin == camera.pose.eye &&
                    camera::at_least(camera.view.viewport[0], 1.0f) == camera::at_least(camera.width, 1.0f) &&
                    camera::at_least(camera.view.viewport[1], 1.0f) == camera::at_least(camera.height, 1.0f);
  return same ? in.path_pixels : std::span<const std::optional<vey_shader_common::vec2>>{};
}

}  // namespace

void paths(Out& out, const LabelIn& in) {
  const picture::Contents& contents = in.view.contents();
  const auto* draft = std::get_if<drafting::Path>(&in.ui.drafts.slot);
  const std::span<const std::optional<vey_shader_common::vec2>> pixels = shared_pixels(in);
  std::size_t next_pixel = 0;  // the first point's of the course, in `pixels`
  for (const tactical::Drawn& drawn : in.courses) {
    const auto* path = std::get_if<tactical::shape::Path>(&drawn.shape);
    const std::size_t first_pixel = next_pixel;
    if (path != nullptr) next_pixel += path->points.size();
    const auto seen = contents.ships.seen(drawn.ship, contents.viewer);
    if (path == nullptr || path->points.empty() || !seen) continue;
    Course course{*seen, path->points, std::nullopt, false};
    if (draft != nullptr && draft->draft.ship == drawn.ship) {
      course.placing = draft->draft.selected;
      course.skip = !draft->draft.editing;
    }
    const bool selected = course.ship.ship == in.ui.selection.ship;
    for (std::size_t i = 0; i < course.points.size(); ++i) {
      const PathPoint& point = course.points[i];
      // Only the selected ship's points have numbers: another's point without a facing has no label.
      const bool numbered = selected && course.placing != i;
      if (!numbered && !point.facing) continue;
      const auto at = point_at(pixels, first_pixel + i, in, point.at);
      if (!at) continue;
      if (numbered) {
        const std::size_t number = i + 1 - (course.skip && course.placing && i > *course.placing ? 1 : 0);
        const std::string_view text = out.text.format(FMT_COMPILE("{}"), number);
        const Laid laid = out.lay(text, palette::kText);
        out.draw(text, laid, placed(Anchor::kBottomLeft, {at->x + 8, at->y - 2}, laid.size), {});
      }
      if (!point.facing) continue;
      const vey_protocol::Aim& aim = point.facing->aim;
      std::string_view text = kFacingMark;
      if (const auto* ship = std::get_if<vey_protocol::aim::Ship>(&aim)) {
        const auto seen = contents.ships.seen(ship->ship, contents.viewer);
        text = seen ? out.text.format(FMT_COMPILE("{} {}"), kFacingMark, NumberedName{contents.classes, seen->class_id, seen->number})
                    : out.text.format(FMT_COMPILE("{} {}"), kFacingMark, kAShip);
      }
      const Laid laid = out.lay(text, palette::kWhite);
      out.draw(text, laid, placed(Anchor::kTopLeft, {at->x + 8, at->y + 2}, laid.size),
               kFacingTips[aim.index()]);
    }
    if (selected) eta(out, in, course);
  }
}

}  // namespace vey_client::play::ui::labels
