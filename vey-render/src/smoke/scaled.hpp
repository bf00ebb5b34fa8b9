#pragma once
// How much smoke a frame can afford: the smoke block scaled down as the held missiles grow and by
// the view's smoke detail level.
//
//   const Scaled s = scaled(tuning.trail, held_missiles, detail_pair(quality[Knob::SmokeDetail]));
//   s.spacing   // pixels between puffs along a trail
//   s.limit     // pixel diameter from which a puff is drawn at half resolution
//   s.block     // the smoke block with words 28 (other lights a tile) and 29 (per-pixel lighting) scaled
//
// Up to 50 held missiles every detail level gets the finest spacing (10 px), a 2 px thin limit and
// up to 16 lights a tile; from 50 to 2,000 the level's own pair takes over, per-pixel lighting
// moves to larger puffs and the tiles' seats fall to the block's word 28; from 2,000 to 20,000 the
// spacing doubles, the thin puffs go and tiles seat two other lights.
#include <array>
#include <cstdint>

#include "vey-render/src/quality/quality.hpp"

namespace vey_render::smoke {

// The (spacing, thin limit) pair of a detail level, in pixels.
struct DetailPair {
  float spacing = 0.0f;
  float limit = 0.0f;
};

// Levels 0, 1 and 2 (coarse to fine); any level above 2 reads as 2.
[[nodiscard]] DetailPair detail_pair(quality::Level level);

struct Scaled {
  float spacing = 0.0f;
  float limit = 0.0f;
  std::array<std::uint32_t, 32> block{};
};

[[nodiscard]] Scaled scaled(const std::array<std::uint32_t, 32>& block, std::uint32_t held_missiles, DetailPair detail);

}  // namespace vey_render::smoke
