#pragma once
// The smoke flipbook: the smoke file's two atlases on the GPU, its frame table and the bind group
// the sprite draws sample them through. The sprites pass keeps one, replaced whole by each install.
//
//   auto flipbook = VEY_TRY(Flipbook::make(context, pass.flipbook_layout(), pass.sampler(), smoke));
//
// A smoke file holds sixteen frames in an atlas of 4 × 4 cells; its frame table (384 bytes) is the
// sixteen frames' three statistics with the cell size in pixels, then up to eight runs of frames:
//
//   rows 0–15   stats[i].numbers[0..2], density width ÷ 4 (integer division, as a float)
//   rows 16–23  run j: start, count, 0, 0 for j < the number of runs; four zeros after
#include <array>
#include <cstdint>
#include <expected>
#include <string_view>

#include "shader-common/src/glsl.hpp"
#include "vey-asset/src/smoke.hpp"
#include "vey-asset/src/texture.hpp"
#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/memory/memory.hpp"
#include "vey-render/src/memory/out_of_budget.hpp"
#include "vey-render/src/pass/targets.hpp"

namespace vey_render::smoke::sprites {

inline constexpr const char* kDensityLabel = "smoke density";
inline constexpr const char* kNormalLabel = "smoke normal";
inline constexpr std::string_view kFrameTableLabel = "smoke frame table";
// The bind group, its layout and the atlas sampler share the name.
inline constexpr std::string_view kFlipbookLabel = "smoke flipbook";

[[nodiscard]] vk::SamplerDescriptor flipbook_sampler();

using FrameTable = std::array<vey_shader_common::vec4, 24>;
inline constexpr std::uint64_t kFrameTableBytes = 384;
static_assert(sizeof(FrameTable) == kFrameTableBytes);

// The frame table of `smoke`, as the table above lays it out.
[[nodiscard]] FrameTable frame_table(const vey_asset::smoke::SmokeFile& smoke);

// One atlas of the smoke file with all its levels, in the format its encoding names, counted under
// `Textures`; the memory line's refusal otherwise, with nothing made.
[[nodiscard]] std::expected<pass::Target, memory::OutOfBudget> atlas(const pass::ContextView& context,
                                                                         const char* label,
                                                                         const vey_asset::texture::Texture& texture);

struct Flipbook {
  pass::Target density;
  pass::Target normal;
  memory::Tracked<vk::Buffer> frame_table;  // uniform, kFrameTableBytes
  std::array<vey_asset::smoke::FrameStats, vey_asset::smoke::kFrames> stats;
  vk::BindGroup group;  // 0 frame table, 1 density, 2 normal, 3 the atlas sampler
  std::uint32_t frame_count = 0;  // the number of runs of frames

  // Uploads the density atlas, the normal atlas and the frame table, in that order, and binds them
  // in `layout`. The first refusal of the memory line is returned; what was made before it is
  // released.
  [[nodiscard]] static std::expected<Flipbook, memory::OutOfBudget> make(const pass::ContextView& context,
                                                                        const vk::BindGroupLayout& layout,
                                                                        const vk::Sampler& sampler,
                                                                        const vey_asset::smoke::SmokeFile& smoke);
};

}  // namespace vey_render::smoke::sprites
