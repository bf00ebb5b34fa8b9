#pragma once
// The window's last picture, copied into a buffer as a keyable frame draws it, so that a still
// screen presents again without being drawn again. A window whose picture stands still (a menu
// between two blinks, the "Joining..." screen while the join waits) would otherwise present
// nothing for seconds: on a CPU driver a UI frame costs 13–25 ms of rasterising, the copy back and
// the present a few.
//
//   const bool again = shown.shows(key) && kept.due(now) && kept.holds(config);
//   … acquire …
//   if (again) kept.restore(encoder, texture); else { … draw …; if (key) kept.keep(device, encoder, texture); }
//   … submit, present …
//   kept.presented(now);
//
// A picture is presented again once `kAgainAfter` passed since the last present, so that no two
// presents of a still window lie further apart than that and a frame's pace.
#include <chrono>
#include <cstdint>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/surface.hpp"

namespace vey_render::gpu {

class KeptImage {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  // A still picture is presented again this long after the last present: four refreshes of a 60 Hz
  // display, so that a still window presents within 100 ms of its last present at a 60 Hz pace.
  static constexpr std::chrono::milliseconds kAgainAfter{50};

  // Records, after the frame's drawing, a copy of `target` (a swapchain texture) into the kept
  // buffer, made anew for another size or format.
  void keep(const vk::Device& device, vk::CommandEncoder& encoder, const vk::Texture& target);
  // Whether the kept picture is one of a surface of `config`.
  [[nodiscard]] bool holds(const vk::SurfaceConfiguration& config) const noexcept;
  // Records a copy of the kept picture into `target`, which it covers whole.
  void restore(vk::CommandEncoder& encoder, const vk::Texture& target) const;

  void presented(Instant at) noexcept { presented_at_ = at; }
  // The last present is `kAgainAfter` old at `now`.
  [[nodiscard]] bool due(Instant now) const noexcept { return presented_at_ && now - *presented_at_ >= kAgainAfter; }

 private:
  vk::Buffer buffer_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t bytes_per_row_ = 0;
  vk::TextureFormat format_{};
  bool held_ = false;
  std::optional<Instant> presented_at_;
};

}  // namespace vey_render::gpu
