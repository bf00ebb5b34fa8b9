// The screen marks of the own ships' drawn paths: one per waypoint that projects, one per leg
// with an end in front of the camera. The next frame's hover and clicks test against them, so
// they are projected once a frame.
#include <cmath>

#include "shader-common/src/overlay.hpp"
#include "vey-client/src/play/ui/frame/steps.hpp"

namespace vey_client::play::ui::frame::steps {

void course_marks(const Ui& ui, const FrameIn& in, const camera::Projection& projection,
                  std::span<const picture::SeenShip> own_seen, Marks& marks) {
  using vey_shader_common::vec4;
  const vec4 rect(0.0f, 0.0f, std::fmax(projection.width, 1.0f), std::fmax(projection.height, 1.0f));
  // FIXME: the drawn courses of every seen ship come with the frame overlays; until then the own
  // ships' shown paths are the courses.
  for (const picture::SeenShip& own : own_seen) {
    const std::vector<PathPoint> points = ui.shown_points(own);
    if (points.empty()) continue;
    for (const PathPoint& point : points) {
      const auto projected = vey_shader_common::overlay::draw::project(
          projection.view, rect, camera::offset_m(projection.pose.eye, point.at));
      if (projected) marks.handles.push_back({own.ship, point.id.value, projected->pixel.x, projected->pixel.y});
    }
    const auto drawn = camera::drawn_at(own.ship, in.view, projection, in.time);
    if (!drawn) continue;
    vey_shader_common::GridPos from = drawn->place;
    for (std::size_t leg = 0; leg < points.size(); ++leg) {
      const vey_shader_common::GridPos to = points[leg].at;
      if (const auto line = projection.screen_line(from, to)) {
        const float length = std::hypot(line->second.x - line->first.x, line->second.y - line->first.y);
        marks.legs.push_back({own.ship, leg, length, from, to});
      }
      from = to;
    }
  }
}

}  // namespace vey_client::play::ui::frame::steps
