#pragma once
// The renderer's six render targets, sized from the window by the RenderScale level, all counted
// under the memory line's Targets account.
//
//   auto targets = VEY_TRY(Targets::make(context, {1280, 720}, 8));   // 58,982,400 bytes counted
//   targets.scene.texture.get() …                                     // dropping releases them
//
// | label          | size        | samples | format       |
// |----------------|-------------|---------|--------------|
// | "scene"        | target size | 4       | Rgba16Float  |
// | "depth"        | target size | 4       | Depth32Float |
// | "resolved"     | target size | 1       | Rgba16Float  |
// | "planar depth" | target size | 1       | R32Float     |
// | "half smoke"   | half size   | 1       | Rgba16Float  |
// | "half depth"   | half size   | 1       | Rg32Float    |
#include <cstdint>
#include <expected>
#include <vector>

#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/memory/memory.hpp"
#include "vey-render/src/vk/sampled.hpp"

namespace vey_render::pass {

struct Size {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  friend bool operator==(const Size&, const Size&) = default;
};

// Per axis max(1, round(window × (0.5 + min(level, 8) / 16))): the product in 32-bit floats,
// rounded half away from zero, converted to unsigned 32-bit with saturation.
[[nodiscard]] Size target_size(Size window, std::uint32_t level);
// Per axis ceil(n / 2), at least 1.
[[nodiscard]] Size half_of(Size size);

struct Target {
  memory::Tracked<vk::Texture> texture;
  Size size;
};

struct Targets {
  Target scene;
  Target depth;
  Target resolved;
  Target planar_depth;
  Target half_smoke;
  Target half_depth;
  std::uint32_t level = 0;  // the RenderScale level they were built with

  // Made in table order; the first refusal releases the ones made and returns its error.
  [[nodiscard]] static std::expected<Targets, memory::OutOfBudget> make(const pass::ContextView& context, Size window,
                                                                        std::uint32_t level);
  [[nodiscard]] Size size() const { return scene.size; }
};

// The view states of the targets bound as textures, from the table above.
[[nodiscard]] std::vector<vk::SampledView> sampled_target_views();

}  // namespace vey_render::pass
