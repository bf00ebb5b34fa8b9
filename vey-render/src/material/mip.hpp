#pragma once
// Textures made with their mip levels already built: each level's bytes go, as they are, into the
// texture's own level. A texture may leave out its top levels (`skip`): level `skip` of the data
// then becomes the texture's level 0, so a far-away mesh holds only the small end of its chain.
//
//   auto target = VEY_TRY(mip::upload(context, "material", format, 2048, 2048, Subsystem::Textures,
//                                     texture.levels(), 3));   // 256 × 256, levels 3… of the data
//
// The level bytes are trusted to match the format and size (the asset reader checked them): level
// i holds ceil(wᵢ / block) × ceil(hᵢ / block) blocks, rows of blocks packed tight. Levels smaller
// than one block (a 2 × 2 level of a 4 × 4-block format) still hold one whole block; the GPU layer
// copies only the level's own texels of it.
#include <cstdint>
#include <expected>

#include "vey-asset/src/texture.hpp"
#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/memory/memory.hpp"
#include "vey-render/src/pass/targets.hpp"

namespace vey_render::material::mip {

// The side of level `level` of a texture of that side: halved per level, rounded down, at least 1.
[[nodiscard]] std::uint32_t level_side(std::uint32_t side, std::uint32_t level);

// A sampled texture of the size of level `skip` of (width, height), with (levels − skip) mips,
// counted under `account`, holding the levels from `skip` on. A `skip` at or past the last level is
// taken as the last level, so the texture always has one mip at least. For a block-compressed format
// level `skip` must be whole blocks, as `window_skip` ensures: the GPU refuses others. `OutOfBudget` {account,
// bytes} when the memory line refuses it; nothing is made then.
[[nodiscard]] std::expected<pass::Target, memory::OutOfBudget> upload(
    const pass::ContextView& context, const char* label, vk::TextureFormat format, std::uint32_t width,
    std::uint32_t height, memory::Subsystem account, const vey_asset::texture::Levels& levels, std::uint32_t skip);

// Queues level skip + m of the data into mip m of the texture, for every level from `skip` on;
// nothing when `skip` is not below the number of levels. The writes land before the next submission.
void write(const vk::Queue& queue, const vk::Texture& texture, std::uint32_t width, std::uint32_t height,
           const vey_asset::texture::Levels& levels, std::uint32_t skip);

// Where a write in steps stands: the next mip level and the next row of blocks in it.
struct RowsAt {
  std::uint32_t level = 0;
  std::uint32_t row = 0;
};

// Queues the rows of every level of the data into the texture's mips (no level skipped) from `at`
// on, in bands of whole rows, until `budget` bytes are queued (at least one row while any is left),
// and moves `at` past them; the bytes queued. Each band is one staging copy, so a large image
// written a step per frame puts no more than `budget` into any submission. Once `at` is past the
// last level nothing is queued.
std::uint64_t write_rows(const vk::Queue& queue, const vk::Texture& texture, std::uint32_t width,
                         std::uint32_t height, const vey_asset::texture::Levels& levels, RowsAt& at,
                         std::uint64_t budget);

}  // namespace vey_render::material::mip
