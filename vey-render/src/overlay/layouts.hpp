#pragma once
// The overlay pass's bind-group layouts and its three render pipeline jobs.
//
//   OverlayLayouts layouts = OverlayLayouts::make(device);
//   append_draw_jobs(jobs, layouts, surface_format, slots);   // "overlay marks", "… holograms", "… glyphs"
//
// Compute groups, in pipeline order: "overlay view", "overlay scene", "overlay cull", "overlay
// labels". Draw groups: "overlay draw view", "overlay tier" (one mark list), "overlay scene depth",
// "overlay glyphs", "overlay holograms view", "overlay holograms kind".
#include <array>
#include <string_view>
#include <vector>

#include "vey-render/src/pass/pass_common.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/src/vk/device.hpp"

namespace vey_render::overlay {

inline constexpr std::string_view kMarksPipeline = "overlay marks";
inline constexpr std::string_view kHologramsPipeline = "overlay holograms";
inline constexpr std::string_view kGlyphsPipeline = "overlay glyphs";

struct OverlayLayouts {
  vk::BindGroupLayout view, scene, cull, labels;
  vk::BindGroupLayout draw_view, tier, scene_depth, glyphs, holograms_view, holograms_kind;

  [[nodiscard]] static OverlayLayouts make(const vk::Device& device);
  // The four compute groups every kernel uses, in set order.
  [[nodiscard]] std::vector<vk::BindGroupLayout> compute() const { return {view, scene, cull, labels}; }
};

// The slots the three render jobs fill.
struct DrawSlots {
  pipeline::RenderSlot marks, holograms, glyphs;
  [[nodiscard]] static DrawSlots make();
  [[nodiscard]] bool ready() const { return marks->get() && holograms->get() && glyphs->get(); }
};

// Appends the three render jobs: triangle lists without culling, depth or multisampling, one
// colour target of `format` blended over what is there (straight alpha).
void append_draw_jobs(pass::Jobs& jobs, const OverlayLayouts& layouts, vk::TextureFormat format,
                      const DrawSlots& slots);

}  // namespace vey_render::overlay
