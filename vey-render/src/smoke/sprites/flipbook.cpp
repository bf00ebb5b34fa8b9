/*
 * Moves a loaded smoke file onto the GPU as two atlas textures, a small uniform table and one bind
 * group over them. Flipbook::make drives the sequence: it uploads both atlases, builds the table
 * on the CPU, copies it into a buffer, then binds everything. Each allocation can be refused by
 * the memory budget, which ends the sequence at once. The bind group comes last because it needs
 * all three resources.
 */
#include "vey-render/src/smoke/sprites/flipbook.hpp"

#include <algorithm>
#include <limits>
#include <span>

#include "shader-common/src/overlay.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/material/material.hpp"
#include "vey-render/src/material/mip.hpp"

namespace vey_render::smoke::sprites {

namespace {

// The atlas holds 4 × 4 frame cells.
constexpr std::uint32_t kAtlasColumns = 4;

}  // namespace

FrameTable frame_table(const vey_asset::smoke::SmokeFile& smoke) {
  using vey_shader_common::uint;
  // One entry per frame, filled from the first three statistics; the cell size is passed
  // separately because all frames share it.
  std::array<vey_shader_common::vec3, vey_asset::smoke::kFrames> cells{};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const auto& numbers = smoke.stats()[i].numbers;
    cells[i] = vey_shader_common::vec3(numbers[0], numbers[1], numbers[2]);
  }
  // Value-initialised, so the entries past the last run stay zero. The table has room for eight
  // runs, and count keeps the copy inside both arrays.
  std::array<std::array<uint, 2>, 8> entries{};
  const std::size_t count = std::min(smoke.runs().size(), entries.size());
  for (std::size_t j = 0; j < count; ++j) entries[j] = {smoke.runs()[j].start, smoke.runs()[j].count};
  // The cells are square in this table: one size, taken from the density atlas alone. A width of
  // 1024 gives 256.
  const auto cell_size = static_cast<float>(smoke.density().width() / kAtlasColumns);
  return vey_shader_common::smoke::sprite::flipbook::frame_table(cells, entries, static_cast<uint>(count), cell_size);
}

std::expected<pass::Target, memory::OutOfBudget> atlas(const pass::ContextView& context, const char* label,
                                                           const vey_asset::texture::Texture& texture) {
  // The format follows each texture's own encoding, so the density and normal atlases need not
  // share one.
  return material::mip::upload(context, label, material::format_of(texture.encoding()), texture.width(),
                               texture.height(), memory::Subsystem::Textures, texture.levels(), 0);
}

std::expected<Flipbook, memory::OutOfBudget> Flipbook::make(const pass::ContextView& context,
                                                            const vk::BindGroupLayout& layout,
                                                            const vk::Sampler& sampler,
                                                            const vey_asset::smoke::SmokeFile& smoke) {
  // On a refusal VEY_TRY returns from make, and the locals built so far release their resources as
  // they go out of scope.
  auto density = VEY_TRY(atlas(context, kDensityLabel, smoke.density()));
  auto normal = VEY_TRY(atlas(context, kNormalLabel, smoke.normal()));
  const FrameTable table = sprites::frame_table(smoke);
  auto buffer = VEY_TRY(binding::holding(context, kFrameTableLabel, vk::BufferUsage::kUniform,
                                         memory::Subsystem::Textures, std::as_bytes(std::span(table))));
  // The list order is the binding order and must match the "smoke flipbook" layout: uniform, two
  // sampled textures, sampler. The group has to be built before the return below moves the buffer
  // and textures out of these locals.
  auto group = binding::group(context.device, kFlipbookLabel, layout,
                              {binding::whole(buffer.get()), binding::texture(density.texture.get()),
                               binding::texture(normal.texture.get()), binding::sampler(sampler)});
  // Clamped before the cast, so an oversized count saturates instead of wrapping.
  const auto frame_count = static_cast<std::uint32_t>(
      std::min<std::size_t>(smoke.runs().size(), std::numeric_limits<std::uint32_t>::max()));
  // The statistics are copied into the Flipbook's own array, so reading them later does not need
  // the smoke file.
  return Flipbook{std::move(density), std::move(normal), std::move(buffer), smoke.stats(), std::move(group),
                  frame_count};
}

}  // namespace vey_render::smoke::sprites
