/*
 * Sizes textures from a chain of ready-made mip levels and queues the level bytes into them.
 * `upload` creates a texture and fills it at once through `write`, while `write_rows` fills an
 * existing texture over several calls, with the caller keeping the position in between. All of
 * them size levels with `level_side` and count in whole blocks, so the byte offsets match tightly
 * packed data.
 */
#include "vey-render/src/material/mip.hpp"

#include <algorithm>
#include <span>

#include "vey-common/src/error/try.hpp"

namespace vey_render::material::mip {

std::uint32_t level_side(std::uint32_t side, std::uint32_t level) {
  // Shifting a 32-bit value by 32 or more is undefined in C++, hence the separate case.
  return level >= 32 ? 1 : std::max<std::uint32_t>(side >> level, 1);
}

std::expected<pass::Target, memory::OutOfBudget> upload(const pass::ContextView& context, const char* label,
                                                            vk::TextureFormat format, std::uint32_t width,
                                                            std::uint32_t height, memory::Subsystem account,
                                                            const vey_asset::texture::Levels& levels,
                                                            std::uint32_t skip) {
  namespace usage = vk::TextureUsage;
  // Counting at least one level keeps `count - 1` from wrapping when the data is empty; the
  // texture then has one mip and nothing is written. With 12 levels, a skip of 3 gives 9 mips, and
  // a skip of 20 becomes 11 and gives one.
  const auto count = static_cast<std::uint32_t>(std::max<std::size_t>(levels.size(), 1));
  const std::uint32_t first = std::min(skip, count - 1);
  const pass::Size size{level_side(width, first), level_side(height, first)};
  const vk::TextureDescriptor descriptor{
      label, {size.width, size.height, 1}, count - first, 1, vk::TextureDimension::D2, format,
      usage::kTextureBinding | usage::kCopyDst};
  auto texture = VEY_TRY(context.memory.texture(context.device, descriptor, account));
  // Passes the clamped `first`, not `skip`, so that the levels written match the mips just made.
  write(context.device.queue(), texture.get(), width, height, levels, first);
  return pass::Target{std::move(texture), size};
}

// The height sizes nothing here: the queue takes a level's rows of blocks from the texture itself.
void write(const vk::Queue& queue, const vk::Texture& texture, std::uint32_t width,
           [[maybe_unused]] std::uint32_t height, const vey_asset::texture::Levels& levels, std::uint32_t skip) {
  const auto block = vk::block_info(texture.descriptor().format);
  const std::uint32_t block_bytes = block.copy_size.value_or(0);
  for (std::size_t level = skip; level < levels.size(); ++level) {
    const auto l = static_cast<std::uint32_t>(level);
    // Rounds up to whole blocks: a level 2 texels wide in 4-texel blocks is (2 + 3) / 4 = 1 block.
    const std::uint32_t blocks_across = (level_side(width, l) + block.width - 1) / block.width;
    const auto bytes = std::as_bytes(levels[level].span());
    queue.write_texture(texture, l - skip, bytes, blocks_across * block_bytes);
  }
}

std::uint64_t write_rows(const vk::Queue& queue, const vk::Texture& texture, std::uint32_t width,
                         std::uint32_t height, const vey_asset::texture::Levels& levels, RowsAt& at,
                         std::uint64_t budget) {
  const auto block = vk::block_info(texture.descriptor().format);
  const std::uint32_t block_bytes = block.copy_size.value_or(0);
  std::uint64_t queued = 0;
  // The `queued == 0` case lets one row through even with a budget of zero, so repeated calls
  // always reach the end.
  while (at.level < levels.size() && (queued == 0 || queued < budget)) {
    const std::uint32_t across = (level_side(width, at.level) + block.width - 1) / block.width;
    const std::uint32_t rows = (level_side(height, at.level) + block.height - 1) / block.height;
    const std::uint64_t row_bytes = std::uint64_t{across} * block_bytes;
    const std::uint64_t room = budget - std::min(budget, queued);
    // `at.row` stays below `rows` between rounds, so the clamp's upper bound is at least 1. For a
    // 256 × 256 level in 4 × 4 blocks of 16 bytes, a row is 1024 bytes, and a budget of 16384
    // takes 16 of the 64 rows.
    const auto band = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(room / row_bytes, 1, rows - at.row));
    const auto bytes = std::as_bytes(levels[at.level].span()).subspan(at.row * row_bytes, band * row_bytes);
    queue.write_texture_rows(texture, at.level, at.row, bytes, static_cast<std::uint32_t>(row_bytes));
    queued += band * row_bytes;
    at.row += band;
    // Moving on as soon as a level is full keeps `at` from resting on a finished one.
    if (at.row == rows) {
      at.row = 0;
      ++at.level;
    }
  }
  return queued;
}

}  // namespace vey_render::material::mip
