#pragma once
// The sprite pass's bind-group layouts, its seven kernels and its four draws.
//
//   Layouts layouts = Layouts::make(device);
//   Kernels<Kernel> kernels(jobs, [&](Kernel k) { return layouts.kernel_groups(k); });
//   for (Draw d : kDraws) jobs.push_back(layouts.job(d, slots[d]));
//
// Kernels take "sprite uniforms" as group 0 and their own layout (labelled by the kernel's entry
// point) as group 1. Thin and wide draws take "sprite uniforms", "sprite records", "smoke
// flipbook"; the half-depth draw "sprite uniforms", "smoke half depth"; the composite "sprite
// uniforms", "smoke composite".
//
// | layout              | bindings                                                                  |
// |---------------------|---------------------------------------------------------------------------|
// | "sprite uniforms"   | view, sprite params, light params, scene light, sky params, cull params   |
// | "sprite records"    | shades, keys, own lights, tiles (ro), depth texture, totals (ro)          |
// | "smoke flipbook"    | frame table, density, normal, sampler                                     |
// | "smoke half depth"  | planar depth                                                              |
// | "smoke composite"   | half smoke, half depth, planar depth                                      |
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "vey-render/src/pass/pass_common.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/src/smoke/sprites/kernel.hpp"
#include "vey-render/src/vk/device.hpp"

namespace vey_render::smoke::sprites::layouts {

enum class Draw : std::uint8_t { thin, wide, half_depth, composite };
inline constexpr std::array<Draw, 4> kDraws{Draw::thin, Draw::wide, Draw::half_depth, Draw::composite};
inline constexpr std::size_t kKernelCount = 7;

// Each draw's pipeline (and job) label.
[[nodiscard]] std::string_view label(Draw draw);

// The label of a kernel's per-dispatch group 1.
[[nodiscard]] std::string_view group_label(Kernel kernel);

// The binding types of one kernel's group 1, by binding number.
[[nodiscard]] std::vector<vk::BindingType> entries(Kernel kernel);

using DrawSlots = std::array<pipeline::RenderSlot, 4>;
[[nodiscard]] DrawSlots make_draw_slots();
[[nodiscard]] bool ready(const DrawSlots& slots);

struct Layouts {
  vk::BindGroupLayout uniforms;
  std::array<vk::BindGroupLayout, kKernelCount> kernels;
  vk::BindGroupLayout records, flipbook, half_depth, composite;

  [[nodiscard]] static Layouts make(const vk::Device& device);
  // Group 0 and the kernel's own group.
  [[nodiscard]] std::vector<vk::BindGroupLayout> kernel_groups(Kernel kernel) const;
  // The render job of `draw`, filling `slot`: a triangle list without culling, depth or
  // multisampling into one 16-bit float target with premultiplied blending (the half depth: two
  // 32-bit float channels, no blending).
  [[nodiscard]] pipeline::PipelineJob job(Draw draw, const pipeline::RenderSlot& slot) const;
};

}  // namespace vey_render::smoke::sprites::layouts
