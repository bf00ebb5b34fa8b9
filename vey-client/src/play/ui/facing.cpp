#include "vey-client/src/play/ui/facing.hpp"

#include <cmath>

#include "shader-common/src/prelude.hpp"
#include "vey-client/src/play/ui/pick.hpp"
#include "vey-client/src/play/ui/view.hpp"

namespace vey_client::play::ui::facing {

namespace {
using vey_shader_common::GridPos;
using vey_shader_common::vec3;

// A grid step in metres.
constexpr float kFacingGridStepM = 1.0f / 128.0f;

// The body length of the ship's class when the picture sees it and its body file is loaded.
float facing_body_length_m(vey_protocol::ShipId ship, const PictureView& view) {
  const picture::Contents& contents = view.contents();
  const auto seen = contents.ships.seen(ship, contents.viewer);
  if (!seen) return 0.0f;
  const vey_protocol::ShipClass* ship_class = contents.classes.find(seen->class_id);
  if (ship_class == nullptr) return 0.0f;
  const auto body = view.tables().bodies.find(ship_class->asset);
  if (body == view.tables().bodies.end() || body->second == nullptr) return 0.0f;
  return body->second->length_m();
}
}  // namespace

std::optional<GridPos> on_plane(const camera::Projection& projection, GridPos point, float x, float y,
                                float height_m) {
  const GridPos eye = projection.pose.eye;
  const vec3 d = pick::pointer_ray(projection, x, y);
  const float eye_height = static_cast<float>(eye.y) * kFacingGridStepM;
  const float t = (height_m - eye_height) / d.y;
  if (t > 0.0f && t <= kRayReachM) return eye.moved(d * t);
  // The plane lies behind the camera or beyond the reach: carry the pointer's bearing out as far
  // as the point lies, so the point keeps its distance rather than jumping to the horizon.
  const float across = std::sqrt(d.x * d.x + d.z * d.z);
  const float ux = across > 0.0f ? d.x / across : 0.0f;
  const float uz = across > 0.0f ? d.z / across : 0.0f;
  const vec3 to_point = camera::offset_m(eye, point);
  const float reach = std::fmin(std::sqrt(to_point.x * to_point.x + to_point.z * to_point.z), kRayReachM);
  return eye.moved(vec3(ux * reach, height_m - eye_height, uz * reach));
}

std::optional<GridPos> on_sphere(const camera::Projection& projection, GridPos centre, float x, float y) {
  const GridPos eye = projection.pose.eye;
  const vec3 d = pick::pointer_ray(projection, x, y);
  const vec3 c = camera::offset_m(eye, centre);
  const float distance = vey_shader_common::length3(c);
  const float r = std::fmax(kSphereShare * distance, kSphereFloorM);
  const float b = vey_shader_common::dot3(d, c);
  const float disc = b * b - vey_shader_common::length_squared(c) + r * r;
  if (disc >= 0.0f) {
    const float t = b + std::sqrt(disc);
    if (t > 0.0f) return eye.moved(d * t);
  }
  const vec3 nearest = d * std::fmax(b, 0.0f);
  const vec3 out = nearest - c;
  const float length = vey_shader_common::length3(out);
  if (!(length > 0.0f)) return eye.moved(c);
  return eye.moved(c + out * (r / length));
}

float aim_reach_m(GridPos anchor, vey_protocol::ShipId ship, const PictureView& view,
                  const camera::Projection& projection) {
  const float bodies = kArmBodies * facing_body_length_m(ship, view);
  const float share = kArmShare * vey_shader_common::length3(camera::offset_m(projection.pose.eye, anchor));
  // A share that is not a number stays so: the arm is then unplaceable rather than body-sized.
  if (std::isnan(share)) return share;
  return std::fmax(share, bodies);
}

}  // namespace vey_client::play::ui::facing
