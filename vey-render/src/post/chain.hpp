#pragma once
// The bloom chain's shape for a scene target: a base at half the target's size and up to five
// levels below it, each half the one above, while both sides stay at least 8 pixels.
//
//   const Chain chain = Chain::plan({1920, 1080});   // base 960 × 540, levels 480 × 270 … 30 × 16
//   chain.mips();                                    // 6: the base and the five levels
//   for (const ChainPass& p : chain.passes) …        // prefilter, 5 down, 5 up: 11 passes
//
// The "bloom" texture, its level views and the groups over them are bloom.hpp's.
#include <cstdint>
#include <vector>

#include "vey-render/src/pass/request.hpp"
#include "vey-render/src/pass/targets.hpp"

namespace vey_render::post {

inline constexpr std::uint32_t kMaxLevels = 5;
inline constexpr std::uint32_t kMinLevelSide = 8;
inline constexpr std::uint32_t kFirstBloomSlot = 2;  // slots 0 and 1 hold the exposure and tone-map records
inline constexpr std::uint32_t kChainShift = 1;      // the base is half the scene

struct ChainLevel {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t shift = 0;  // the level's size against the scene target as a power of two; its mip + 1
  friend bool operator==(const ChainLevel&, const ChainLevel&) = default;
};

enum class ChainStep : std::uint8_t { Prefilter, Down, Up };

struct ChainPass {
  ChainStep step = ChainStep::Prefilter;
  std::uint32_t source_mip = 0;  // not used by the prefilter, which reads the scene
  std::uint32_t target_mip = 0;
  std::uint32_t slot = kFirstBloomSlot;  // its BloomParams slot in the view's "post params"
  friend bool operator==(const ChainPass&, const ChainPass&) = default;
};

struct Chain {
  pass::Size base;
  std::vector<ChainLevel> levels;
  std::vector<ChainPass> passes;  // 2 × levels + 1

  [[nodiscard]] static Chain plan(pass::Size scene);
  // The bloom texture's mip count: the base and one per level.
  [[nodiscard]] std::uint32_t mips() const { return levels.empty() ? 1 : levels.back().shift; }
  // The size of mip `mip` (0 the base).
  [[nodiscard]] pass::Size mip_size(std::uint32_t mip) const;
};

// The part of a chain image at `shift` below the scene that a view of `view` pixels covers: per
// axis min(image side, ceil(view side / 2^shift)). A smaller view uses the top-left of each image.
[[nodiscard]] pass::Size region(pass::Size image, pass::Extent view, std::uint32_t shift);

}  // namespace vey_render::post
