#pragma once
// The look constants of a view, as 185 four-byte words in six blocks; each block is handed whole to
// the pass that reads it, which gives its words their meaning. Words are stored as bit patterns:
// most are floats, a few are unsigned integers.
//
// | block   | words | read by                                  |
// |---------|-------|------------------------------------------|
// | post    | 19    | post-processing (tone map, bloom, exposure) |
// | sky     | 12    | each view's sky parameters               |
// | effects | 80    | the effects and lights: 68 effect looks  |
// | light   | 36    | each view's light parameters             |
// | clip    | 6     | each view's clip frame                   |
// | trail   | 32    | the trails pass                          |
#include <array>
#include <bit>
#include <cstdint>

namespace vey_render::quality {

struct Tuning {
  std::array<std::uint32_t, 19> post;
  std::array<std::uint32_t, 12> sky;
  std::array<std::uint32_t, 80> effects;
  std::array<std::uint32_t, 36> light;
  std::array<std::uint32_t, 6> clip;
  std::array<std::uint32_t, 32> trail;

  // The default look. The client makes one and every view request refers to it.
  [[nodiscard]] static Tuning defaults();
  friend bool operator==(const Tuning&, const Tuning&) = default;
};
static_assert(sizeof(Tuning) == 185 * 4);

}  // namespace vey_render::quality
