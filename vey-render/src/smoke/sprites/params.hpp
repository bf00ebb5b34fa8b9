#pragma once
// The 160-byte "sprite params" of a view, which every smoke kernel and draw reads at group 0,
// binding 1.
//
// | bytes  | field                                                              |
// |--------|--------------------------------------------------------------------|
// | 0      | live rings (the scene's, at most the lists' ring capacity)         |
// | 4      | lanes: live rings × 32                                             |
// | 8      | key capacity                                                       |
// | 12     | flipbook frame count                                               |
// | 16, 20 | puff spacing and thin limit (pixels, f32)                          |
// | 24, 28 | zero                                                               |
// | 32     | the scaled smoke block, 32 words                                   |
#include <array>
#include <cstdint>

namespace vey_render::smoke::sprites {

struct SpriteParams {
  std::uint32_t live = 0;
  std::uint32_t lanes = 0;
  std::uint32_t key_capacity = 0;
  std::uint32_t frame_count = 0;
  float spacing = 0.0f;
  float limit = 0.0f;
  std::uint32_t zero[2] = {0, 0};
  std::array<std::uint32_t, 32> block{};
};
static_assert(sizeof(SpriteParams) == 160);

inline constexpr const char* kSpriteParamsLabel = "sprite params";

}  // namespace vey_render::smoke::sprites
