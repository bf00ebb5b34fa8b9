/*
 * Projects the volleys once through a frame and keeps the results with that frame, so later
 * questions can be answered from the record. The build must come first, and a lookup hands entries
 * out only while frame and list length still match.
 */
#include "vey-client/src/play/ui/projected_volleys.hpp"

#include <cmath>

#include "shader-common/src/overlay.hpp"

namespace vey_client::play::ui {

std::optional<vey_shader_common::vec2> on_screen(const camera::Projection& frame, vey_shader_common::vec3 relative) {
  const vey_shader_common::vec4 rect(0.0f, 0.0f, camera::at_least(frame.width, 1.0f),
                                       camera::at_least(frame.height, 1.0f));
  // The clip place first, then its pixel: the same bits as `project`, the depth worked out once.
  const auto projected =
      vey_shader_common::overlay::draw::project_clip(frame.view, rect, vey_shader_common::overlay_clip(frame.view, relative));
  if (!projected) return std::nullopt;
  return projected->pixel;
}

void ProjectedVolleys::build(const camera::Projection& frame, std::span<const ShownVolley> volleys) {
  built_ = true;
  frame_ = frame;
  entries_.clear();
  // A volley without a pixel still gets its entry, because callers pair entries with volleys by
  // index: three volleys with the second too near give three entries, the second without a pixel.
  for (const ShownVolley& volley : volleys) {
    const vey_shader_common::vec3 relative = camera::offset_m(frame.pose.eye, volley.place);
    entries_.emplace_back(volley.place, relative, on_screen(frame, relative));
  }
}

std::span<const ProjectedVolleys::Entry> ProjectedVolleys::through(const camera::Projection& frame,
                                                                  std::span<const ShownVolley> volleys) const {
  // Only the list's length is compared here; a volley that moved is caught per entry by `of`.
  if (!built_ || volleys.size() != entries_.size() || !camera::same_pixels(frame, frame_)) return {};
  return entries_;
}

}  // namespace vey_client::play::ui
