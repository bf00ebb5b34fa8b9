#pragma once
// The camera part of the view that the client tells the spoke after each drawn frame: where the
// camera is (a wire position), where it looks (an octahedral direction) and how many pixels one
// unit of view extent covers, so that the spoke can choose what to send.
//
//   link.set_view({.requested_bps = verdict_bps, .camera = camera_of(pose, window_height)});
//
// The direction's form: the forward vector divided by its largest absolute component, then by
// the sum of its absolute components; the lower half (z < 0) folded over the diagonals; both
// components scaled by 32767, rounded half to even and clamped to the signed 16-bit range.
#include <cstdint>
#include <optional>

#include "protocol/src/session/client.hpp"
#include "protocol/src/space.hpp"
#include "shader-common/src/units.hpp"
#include "vey-render/src/face/view.hpp"

namespace vey_client::play {

// The octahedral form of `forward`; none when a component is not finite or all are zero.
[[nodiscard]] std::optional<vey_protocol::Direction> octahedral(vey_shader_common::vec3 forward) noexcept;

// The window's height over the vertical field of view, clamped to [0, 65535] and truncated; a NaN
// counts as 0, and 0 becomes 1, since the wire never carries 0.
[[nodiscard]] std::uint16_t pixels_per_extent(std::uint32_t height, float fov) noexcept;

// The pose turned into the wire's camera: none when its position leaves the wire's range or its
// forward direction (the rotation applied to −z) is not finite or is zero.
[[nodiscard]] std::optional<vey_protocol::session::Camera> camera_of(const vey_render::view::CameraPose& pose,
                                                                    std::uint32_t height) noexcept;

}  // namespace vey_client::play
