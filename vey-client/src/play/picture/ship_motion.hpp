#pragma once
// A ship's motion: the segment and the tick it runs from, as the scene changes carry it.
#include "protocol/src/records.hpp"
#include "shader-common/src/motion.hpp"
#include "vey-render/src/face/records.hpp"

namespace vey_client::play::picture {

using ShipMotion = vey_render::scene::ShipMotion;

// The wire's segment as the shared maths reads it (an absent vector is zero).
[[nodiscard]] vey_shader_common::MotionSegment segment_of(const vey_protocol::WireSegment& wire);
[[nodiscard]] inline ShipMotion motion_of(const vey_protocol::WireMotion& wire) {
  return ShipMotion{wire.from, segment_of(wire.segment)};
}

}  // namespace vey_client::play::picture
