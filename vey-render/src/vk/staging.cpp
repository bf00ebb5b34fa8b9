// Queue writes: the bytes are copied into host-visible staging blocks now, and the next
// submission's prologue copies them into their buffers and textures before its commands.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/internal.hpp"

namespace vey_render::vk {

namespace {

// The ranges are half-open, so neighbours do not overlap: 0 to 16 and 16 to 32 give false, 0 to 17
// and 16 to 32 give true.
bool overlaps(std::uint64_t a0, std::uint64_t a1, std::uint64_t b0, std::uint64_t b1) { return a0 < b1 && b0 < a1; }

}  // namespace

namespace internal {

// Reserves `size` bytes for the CPU to fill and gives the block with the offset in it. It tries
// the current block, then a spare one, then makes a new one; where that fails the core is told and
// nothing is returned. The pointer leads into `core.staging`, so the callers use it at once,
// before a further call can add a block there.
std::optional<std::pair<internal::StagingBlock*, std::uint64_t>> stage(DeviceCore& core, std::uint64_t size) {
  // Rounds up to a multiple of 16, so that the next offset is aligned too: 20 becomes 32, and 16
  // stays 16.
  const std::uint64_t aligned = (size + 15) & ~std::uint64_t{15};
  // Only the last block is looked at; once a newer one is added, the room left in the earlier ones
  // stays unused. `used` never passes `size`, so the subtraction cannot wrap.
  if (!core.staging.empty() && core.staging.back().size - core.staging.back().used >= aligned) {
    auto& block = core.staging.back();
    const auto at = block.used;
    block.used += aligned;
    return std::pair{&block, at};
  }
  // The first spare that is large enough is taken, not the best fitting. It is copied over before
  // the erase, which ends the iterator.
  auto spare = std::ranges::find_if(core.free_staging, [&](const auto& b) { return b.size >= aligned; });
  if (spare != core.free_staging.end()) {
    core.staging.push_back(*spare);
    core.free_staging.erase(spare);
  } else {
    internal::StagingBlock block;
    // A write larger than the usual block gets a block of just its own rounded size.
    block.size = std::max(kStagingBlockSize, aligned);
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = block.size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    if (VkResult r = vkCreateBuffer(core.device, &info, nullptr, &block.buffer); r != VK_SUCCESS) {
      core.failed(r, "vkCreateBuffer");
      return std::nullopt;
    }
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(core.device, block.buffer, &requirements);
    void* mapped = nullptr;
    // Coherent memory lets the GPU see the callers' memcpy without a flush.
    VkResult r = core.allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                               0, &block.memory);
    if (r == VK_SUCCESS) r = vkBindBufferMemory(core.device, block.buffer, block.memory, 0);
    if (r == VK_SUCCESS) r = vkMapMemory(core.device, block.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
    // One exit for a failed allocation, bind or map. Memory exists only if the first of them
    // succeeded, hence the test before freeing it.
    if (r != VK_SUCCESS) {
      core.failed(r, "vkAllocateMemory");
      vkDestroyBuffer(core.device, block.buffer, nullptr);
      if (block.memory) vkFreeMemory(core.device, block.memory, nullptr);
      return std::nullopt;
    }
    // The mapping is kept as long as the block lives, so later writes need only a memcpy.
    block.mapped = static_cast<std::byte*>(mapped);
    core.staging.push_back(block);
  }
  auto& block = core.staging.back();
  // Assigned, not added: a spare block still carries the `used` of its former round, and this
  // starts it over at offset 0.
  block.used = aligned;
  return std::pair{&block, std::uint64_t{0}};
}

// The GPU must have finished its copies from the block. Freeing the memory also ends its mapping,
// so there is no unmap call.
void release_staging(const DeviceCore& core, const StagingBlock& block) {
  vkDestroyBuffer(core.device, block.buffer, nullptr);
  vkFreeMemory(core.device, block.memory, nullptr);
}

}  // namespace internal

using namespace internal;

// Stages the bytes and queues a copy for the next submission. The caller's span may be reused on
// return. A refused write raises a validation error and changes nothing.
void Queue::write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::byte> bytes) const {
  auto& core = *core_;
  // The offset is checked against the size first, so the subtraction after it cannot wrap. With a
  // size of 64, 8 bytes at 60 are refused because only 4 are left.
  if (!buffer.valid() || !(buffer.usage() & BufferUsage::kCopyDst) || offset % 4 != 0 || bytes.size() % 4 != 0 ||
      offset > buffer.size() || bytes.size() > buffer.size() - offset) {
    core.raise(ErrorFilter::Validation, fmt::format("write_buffer of {} bytes at {} into buffer \"{}\" is not allowed",
                                                    bytes.size(), offset, buffer.label()));
    return;
  }
  if (bytes.empty() || core.lost.load()) return;
  auto room = stage(core, bytes.size());
  if (!room) return;
  auto [block, at] = *room;
  std::memcpy(block->mapped + at, bytes.data(), bytes.size());
  auto& s = *buffer.state_;
  // The serial of the submission to come; a resource that carries it already has a write queued
  // for that submission.
  const std::uint64_t next = core.submitted + 1;
  const std::uint64_t end = offset + bytes.size();
  bool barrier = false;
  // Copies to disjoint ranges need no ordering; an overlap waits for everything queued before it,
  // so the last write wins.
  if (s.write_serial == next && overlaps(offset, end, s.write_begin, s.write_end)) {
    barrier = true;
    s.write_begin = offset;
    s.write_end = end;
  } else if (s.write_serial == next) {
    s.write_begin = std::min(s.write_begin, offset);
    s.write_end = std::max(s.write_end, end);
  } else {
    s.write_serial = next;
    s.write_begin = offset;
    s.write_end = end;
  }
  core.copies.push_back({buffer.state_, block->buffer, VkBufferCopy{at, offset, bytes.size()}, barrier});
}

// Writes a whole level with all its layers or its depth; no first row tells the shared function
// so.
void Queue::write_texture(const Texture& texture, std::uint32_t mip_level, std::span<const std::byte> bytes,
                          std::uint32_t bytes_per_row) const {
  write_texture_band(texture, mip_level, std::nullopt, bytes, bytes_per_row);
}

// `first_row` counts rows of blocks, not texels: with blocks 4 texels high, row 2 starts at texel
// row 8.
void Queue::write_texture_rows(const Texture& texture, std::uint32_t mip_level, std::uint32_t first_row,
                               std::span<const std::byte> bytes, std::uint32_t bytes_per_row) const {
  write_texture_band(texture, mip_level, first_row, bytes, bytes_per_row);
}

// The common path of both texture writes: works out the layout, checks the request, stages the
// bytes and queues one image copy.
void Queue::write_texture_band(const Texture& texture, std::uint32_t mip_level, std::optional<std::uint32_t> first_row,
                               std::span<const std::byte> bytes, std::uint32_t bytes_per_row) const {
  auto& core = *core_;
  const auto& d = texture.descriptor();
  const auto layout = copy_layout(d, mip_level, bytes_per_row);
  const auto& [block, size, block_bytes, row_bytes, level_needed, layers, depth] = layout;
  // Rounds up, so a partly filled last row of blocks counts: 10 texel rows in blocks of 4 make 3.
  // The `max` avoids a division by zero, as this runs before the checks below.
  const std::uint32_t level_rows = (size.height + block.height - 1) / std::max(block.height, 1u);
  // A band holds whole rows of blocks of one layer: as many as its bytes, within the level.
  const std::uint64_t band_rows = bytes_per_row == 0 ? 0 : bytes.size() / bytes_per_row;
  const bool band_fits = !first_row || (layers == 1 && depth == 1 && band_rows > 0 &&
                                        *first_row + band_rows <= level_rows);
  // `bytes` may be longer than this; only the needed part is staged.
  const std::uint64_t needed = first_row ? band_rows * bytes_per_row : level_needed;
  // The order matters: `block_bytes == 0` is tested before the remainder by it is taken.
  if (!texture.valid() || !(d.usage & TextureUsage::kCopyDst) || block_bytes == 0 || block.depth || block.stencil ||
      d.sample_count != 1 || mip_level >= d.mip_level_count || bytes_per_row % block_bytes != 0 ||
      bytes_per_row < row_bytes || bytes.size() < needed || !band_fits) {
    core.raise(ErrorFilter::Validation, fmt::format("write_texture of {} bytes into level {} of texture \"{}\" is not allowed",
                                                    bytes.size(), mip_level, d.label));
    return;
  }
  if (core.lost.load()) return;
  // Offsets in the staging blocks are 16-byte aligned, a multiple of every block size.
  auto room = stage(core, needed);
  if (!room) return;
  auto [staged, at] = *room;
  std::memcpy(staged->mapped + at, bytes.data(), needed);
  auto& t = *texture.state_;
  auto& image = t.whole ? *t.whole : t;  // a level view's writes are its image's
  const std::uint64_t next = core.submitted + 1;
  // A second write to the texture in one frame waits for the first, so the last one wins.
  const bool barrier = image.write_serial == next;
  image.write_serial = next;
  PendingCopy copy;
  copy.source = staged->buffer;
  copy.barrier_before = barrier;
  copy.texture = texture.state_;
  copy.image_region.bufferOffset = at;
  // Vulkan wants the row length in texels: 256 bytes of 16-byte blocks 4 texels wide give 256 / 16
  // * 4 = 64.
  copy.image_region.bufferRowLength = bytes_per_row / block_bytes * block.width;
  // `mip_level` counts from the view's first level, so the view's base is added to reach the
  // image's level.
  copy.image_region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, t.base_level + mip_level, 0, layers};
  if (first_row) {
    const std::uint32_t top = *first_row * block.height;
    copy.image_region.imageOffset = {0, static_cast<std::int32_t>(top), 0};
    // The last row of blocks may reach past the level's edge, and the extent must stop there. In a
    // level 10 high with blocks of 4, the band of row 2 starts at 8 and is min(4, 10 - 8) = 2
    // high.
    copy.image_region.imageExtent = {size.width, std::min(static_cast<std::uint32_t>(band_rows) * block.height,
                                                          size.height - top), 1};
  } else {
    copy.image_region.imageExtent = {size.width, size.height, depth};
  }
  core.copies.push_back(std::move(copy));
}

}  // namespace vey_render::vk
