/*
 * Turns a wire segment into the form the shared motion maths takes: orientation and velocity are
 * copied, the position goes to its grid form, and the three vectors the wire may leave out get a
 * default.
 */
#include "vey-client/src/play/picture/ship_motion.hpp"

namespace vey_client::play::picture {

vey_shader_common::MotionSegment segment_of(const vey_protocol::WireSegment& wire) {
  vey_shader_common::MotionSegment segment{};
  segment.orientation = wire.orientation;
  segment.position = wire.position.grid();
  segment.velocity = wire.velocity;
  segment.acceleration = wire.acceleration.value_or(decltype(segment.acceleration){});
  segment.angular_velocity = wire.angular_velocity.value_or(decltype(segment.angular_velocity){});
  segment.angular_acceleration = wire.angular_acceleration.value_or(decltype(segment.angular_acceleration){});
  return segment;
}

}  // namespace vey_client::play::picture
