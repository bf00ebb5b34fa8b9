/*
 * Plans the bloom chain from the scene's size alone and works out how much of each image a view
 * covers.
 */
#include "vey-render/src/post/chain.hpp"

#include <algorithm>

namespace vey_render::post {

Chain Chain::plan(pass::Size scene) {
  Chain chain;
  // The floor of 1 keeps a scene side of 0 or 1 from giving an empty base.
  chain.base = {std::max(1u, scene.width / 2), std::max(1u, scene.height / 2)};
  for (std::uint32_t k = 1; k <= kMaxLevels; ++k) {
    const ChainLevel level{chain.base.width >> k, chain.base.height >> k, k + 1};
    // A 100 × 60 scene has a 50 × 30 base and a 25 × 15 level; the next, 12 × 7, is too small,
    // which leaves 2 mips and 3 passes.
    if (std::min(level.width, level.height) < kMinLevelSide) break;
    chain.levels.push_back(level);
  }
  std::uint32_t slot = kFirstBloomSlot;
  chain.passes.push_back({ChainStep::Prefilter, 0, 0, slot++});
  const auto count = static_cast<std::uint32_t>(chain.levels.size());
  for (std::uint32_t k = 1; k <= count; ++k) chain.passes.push_back({ChainStep::Down, k - 1, k, slot++});
  // Runs from the smallest level back to the base; with no levels it adds nothing.
  for (std::uint32_t k = count; k >= 1; --k) chain.passes.push_back({ChainStep::Up, k, k - 1, slot++});
  return chain;
}

pass::Size Chain::mip_size(std::uint32_t mip) const {
  if (mip == 0 || mip > levels.size()) return base;
  return {levels[mip - 1].width, levels[mip - 1].height};
}

pass::Size region(pass::Size image, pass::Extent view, std::uint32_t shift) {
  const auto side = [shift](std::uint32_t image_side, std::uint32_t view_side) {
    // Rounds up in 64 bits so the sum cannot wrap: 1081 pixels at shift 1 cover 541, then cut to a
    // 540 image.
    const std::uint64_t covered = (std::uint64_t{view_side} + (std::uint64_t{1} << shift) - 1) >> shift;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(image_side, covered));
  };
  return {side(image.width, view.width), side(image.height, view.height)};
}

}  // namespace vey_render::post
