/*
 * Packs a camera pose into the compact form sent over the wire. `camera_of` rounds the eye
 * position, encodes the forward vector with `octahedral` and derives the pixel scale with
 * `pixels_per_extent`. If any part cannot be expressed, the whole camera is none, so a half-valid
 * one is never returned.
 */
#include "vey-client/src/play/camera_view.hpp"

#include <algorithm>
#include <cmath>

#include "shader-common/src/motion.hpp"

namespace vey_client::play {

namespace {

constexpr float kScale = 32767.0f;
constexpr float kLargestPixels = 65535.0f;

// Zero counts as positive. Straight down, (0, 0, −1), therefore folds to (1, 1) and is sent as
// (32767, 32767); a sign of 0 would give (0, 0), which is straight up.
float fold_sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }

std::int16_t quantised(float c) {
  // The clamp comes before the cast because converting an out-of-range float to an integer is
  // undefined.
  const float rounded = std::nearbyint(c * kScale);
  return static_cast<std::int16_t>(std::clamp(rounded, -32768.0f, 32767.0f));
}

}  // namespace

std::optional<vey_protocol::Direction> octahedral(vey_shader_common::vec3 forward) noexcept {
  if (!std::isfinite(forward.x) || !std::isfinite(forward.y) || !std::isfinite(forward.z)) return std::nullopt;
  const float largest = std::max({std::fabs(forward.x), std::fabs(forward.y), std::fabs(forward.z)});
  if (!(largest > 0.0f)) return std::nullopt;
  // Dividing by the largest component first keeps the sum below from overflowing or vanishing.
  const float x0 = forward.x / largest;
  const float y0 = forward.y / largest;
  const float z0 = forward.z / largest;
  const float sum = std::fabs(x0) + std::fabs(y0) + std::fabs(z0);
  float x = x0 / sum;
  float y = y0 / sum;
  const float z = z0 / sum;
  if (z < 0.0f) {
    // Both folded values are computed from the unfolded x and y before either is overwritten.
    const float folded_x = (1.0f - std::fabs(y)) * fold_sign(x);
    const float folded_y = (1.0f - std::fabs(x)) * fold_sign(y);
    x = folded_x;
    y = folded_y;
  }
  return vey_protocol::Direction{quantised(x), quantised(y)};
}

std::uint16_t pixels_per_extent(std::uint32_t height, float fov) noexcept {
  // A height of 1080 over a field of view of 0.5 gives 2160. A zero field of view gives infinity,
  // which becomes 65535, or NaN when the height is zero too.
  const float pixels = static_cast<float>(height) / fov;
  // NaN fails both comparisons and so lands on 0.
  const float clamped = pixels >= kLargestPixels ? kLargestPixels : (pixels > 0.0f ? pixels : 0.0f);
  const auto truncated = static_cast<std::uint16_t>(clamped);
  return truncated == 0 ? std::uint16_t{1} : truncated;
}

std::optional<vey_protocol::session::Camera> camera_of(const vey_render::view::CameraPose& pose,
                                                      std::uint32_t height) noexcept {
  const auto position = vey_protocol::WirePosition::round(pose.eye);
  if (!position) return std::nullopt;
  const auto direction = octahedral(vey_shader_common::rotate(pose.rotation, vey_shader_common::vec3(0.0f, 0.0f, -1.0f)));
  if (!direction) return std::nullopt;
  const auto scale = vey_protocol::NonZeroU16::make(pixels_per_extent(height, pose.fov));
  if (!scale) return std::nullopt;
  return vey_protocol::session::Camera{*position, *direction, *scale};
}

}  // namespace vey_client::play
