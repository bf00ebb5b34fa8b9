// The zeroing new buffers and textures owe (internal.hpp): what a submission pays, what a zero step
// pays, and how either is recorded.
#include <algorithm>
#include <limits>

#include "vey-render/src/vk/internal.hpp"
#include "vey-render/src/vk/texture_format.hpp"

namespace vey_render::vk::internal {

namespace {

// The zero source's size: the most one copy region moves. A band of an 8192-texel row of 16-byte
// blocks is 32 such rows.
constexpr std::uint64_t kZeroSourceBytes = 4u << 20;
constexpr std::uint64_t kEverything = std::numeric_limits<std::uint64_t>::max();

TextureState& image_of(TextureState& texture) { return texture.whole ? *texture.whole : texture; }

// Depth, stencil and four-sample images cannot be copied into, and a swapchain image is cleared
// whole at each acquire: these are cleared in one piece.
bool cleared_whole(const TextureState& t) {
  const auto block = block_info(t.descriptor.format);
  return block.depth || block.stencil || t.descriptor.sample_count != 1 || !t.owned || !block.copy_size;
}

std::uint64_t texture_bytes(const TextureState& t) {
  const auto block = block_info(t.descriptor.format);
  const std::uint64_t texel = block.copy_size.value_or(block.depth_copy_size.value_or(4) + block.stencil_copy_size.value_or(0));
  std::uint64_t bytes = 0;
  for (std::uint32_t level = 0; level < t.descriptor.mip_level_count; ++level) {
    const auto s = mip_level_size(t.descriptor, level);
    bytes += std::uint64_t{(s.width + block.width - 1) / block.width} * ((s.height + block.height - 1) / block.height) *
             s.depth_or_array_layers * texel;
  }
  return bytes * t.descriptor.sample_count;
}

// Appends bands of rows of `t` from its progress on, up to `budget` bytes (at least one band), and
// moves the progress past them; the bytes they cover.
std::uint64_t bands(TextureState& t, std::uint64_t budget, std::vector<VkBufferImageCopy>& regions) {
  const auto& d = t.descriptor;
  const auto block = block_info(d.format);
  const bool volume = d.dimension == TextureDimension::D3;
  std::uint64_t paid = 0;
  while (t.zero_level < d.mip_level_count && (paid == 0 || paid < budget)) {
    const auto size = mip_level_size(d, t.zero_level);
    const std::uint32_t rows = (size.height + block.height - 1) / block.height;
    const std::uint64_t row_bytes = std::uint64_t{(size.width + block.width - 1) / block.width} * *block.copy_size;
    const std::uint64_t room = std::min(kZeroSourceBytes, std::max(budget - std::min(budget, paid), row_bytes));
    const auto band = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(room / row_bytes, 1, rows - t.zero_row));
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, t.zero_level, volume ? 0 : t.zero_slice, 1};
    region.imageOffset = {0, static_cast<std::int32_t>(t.zero_row * block.height),
                          volume ? static_cast<std::int32_t>(t.zero_slice) : 0};
    region.imageExtent = {size.width, std::min(band * block.height, size.height - t.zero_row * block.height), 1};
    regions.push_back(region);
    paid += band * row_bytes;
    t.zero_row += band;
    if (t.zero_row == rows) {
      t.zero_row = 0;
      if (++t.zero_slice == size.depth_or_array_layers) {
        t.zero_slice = 0;
        ++t.zero_level;
      }
    }
  }
  return paid;
}

// The piece that pays up to `budget` bytes of the texture's debt (everything when it is cleared
// whole); the debt is settled once its last band is in a piece.
ZeroPiece texture_piece(TextureState& t, std::uint64_t budget, std::uint64_t& bytes) {
  ZeroPiece piece;
  piece.lay_out = !t.laid_out;
  t.laid_out = true;
  if (cleared_whole(t)) {
    piece.clear = true;
    bytes += texture_bytes(t);
    t.zero_level = t.descriptor.mip_level_count;
  } else {
    bytes += bands(t, budget, piece.regions);
  }
  t.zero_owed = t.zero_level < t.descriptor.mip_level_count;
  return piece;
}

ZeroPiece buffer_piece(BufferState& b, std::uint64_t budget, std::uint64_t& bytes) {
  ZeroPiece piece;
  piece.offset = b.zeroed;
  const std::uint64_t left = b.size - std::min(b.size, b.zeroed);
  // A fill's size is a multiple of 4 (the buffer's own size is rounded up to one), or its end.
  const std::uint64_t part = budget < left ? std::max<std::uint64_t>(4, budget & ~std::uint64_t{3}) : 0;
  piece.size = part;
  b.zeroed = part == 0 ? b.size : b.zeroed + part;
  b.zero_owed = part != 0;
  bytes += part == 0 ? left : part;
  return piece;
}

void pay_buffer(ZeroWork& work, const std::shared_ptr<BufferState>& b, std::uint64_t budget) {
  if (!b || !b->zero_owed) return;
  work.pieces.push_back(buffer_piece(*b, budget, work.bytes));
  work.pieces.back().buffer = b;
}

void pay_texture(ZeroWork& work, const std::shared_ptr<TextureState>& used, std::uint64_t budget) {
  if (!used) return;
  TextureState& t = image_of(*used);
  if (!t.zero_owed) return;
  work.pieces.push_back(texture_piece(t, budget, work.bytes));
  work.pieces.back().texture = used->whole ? used->whole : used;
}

// A texture whose first use writes all of it: it leaves the undefined layout, and its debt is
// settled with nothing zeroed. A level view covers one level of its image only, so it pays whole.
void pay_overwritten(ZeroWork& work, const std::shared_ptr<TextureState>& used) {
  if (!used || used->whole) return pay_texture(work, used, kEverything);
  TextureState& t = *used;
  if (!t.zero_owed) return;
  ZeroPiece piece;
  piece.lay_out = !t.laid_out;
  piece.texture = used;
  t.laid_out = true;
  t.zero_level = t.descriptor.mip_level_count;
  t.zero_owed = false;
  work.pieces.push_back(std::move(piece));
}

// A queued write into a texture: the rows it copies need no zeroing. A band of whole rows at or
// before the zeroing's progress through the same level (a large image written a band at a time, in
// order) moves the progress past its last row with nothing zeroed; a band in a level the progress
// has passed owes nothing; any other write pays the texture's debt whole first.
void pay_copied(ZeroWork& work, const PendingCopy& copy) {
  TextureState& t = image_of(*copy.texture);
  if (!t.zero_owed) return;
  const auto& d = t.descriptor;
  const auto& region = copy.image_region;
  const std::uint32_t level = region.imageSubresource.mipLevel;
  const auto size = mip_level_size(d, level);
  const auto block = block_info(d.format);
  const bool flat = d.dimension == TextureDimension::D2 && d.size.depth_or_array_layers == 1 && !cleared_whole(t);
  const bool across = region.imageOffset.x == 0 && region.imageExtent.width == size.width;
  const auto first = static_cast<std::uint32_t>(region.imageOffset.y) / block.height;
  if (!flat || !across || level > t.zero_level || (level == t.zero_level && first > t.zero_row)) {
    return pay_texture(work, copy.texture, kEverything);
  }
  ZeroPiece piece;
  piece.lay_out = !t.laid_out;
  piece.texture = copy.texture->whole ? copy.texture->whole : copy.texture;
  t.laid_out = true;
  if (level == t.zero_level) {
    const std::uint32_t rows = (size.height + block.height - 1) / block.height;
    const std::uint32_t last = (static_cast<std::uint32_t>(region.imageOffset.y) + region.imageExtent.height +
                                block.height - 1) / block.height;
    t.zero_row = std::max(t.zero_row, last);
    if (t.zero_row >= rows) {
      t.zero_row = 0;
      ++t.zero_level;
    }
  }
  t.zero_owed = t.zero_level < d.mip_level_count;
  work.pieces.push_back(std::move(piece));
}

// Drops the settled and let-go debts from the front of `owed`, keeping its order.
template <typename State>
void settle(std::vector<std::weak_ptr<State>>& owed) {
  std::erase_if(owed, [](const std::weak_ptr<State>& debt) {
    const auto state = debt.lock();
    return !state || !state->zero_owed;
  });
}

void lay_out(VkCommandBuffer commands, const TextureState& t) {
  VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
  barrier.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
  barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  barrier.dstAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT | VK_ACCESS_2_MEMORY_READ_BIT;
  barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = t.image;
  barrier.subresourceRange = {t.aspects, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.imageMemoryBarrierCount = 1;
  dependency.pImageMemoryBarriers = &barrier;
  vkCmdPipelineBarrier2(commands, &dependency);
}

void clear_whole(VkCommandBuffer commands, const TextureState& t) {
  const VkImageSubresourceRange range{t.aspects, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
  const auto block = block_info(t.descriptor.format);
  if (block.depth || block.stencil) {
    const VkClearDepthStencilValue zero{0.0f, 0};
    vkCmdClearDepthStencilImage(commands, t.image, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &range);
  } else {
    const VkClearColorValue zero{};
    vkCmdClearColorImage(commands, t.image, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &range);
  }
}

// The zero source, made and filled in `commands` at its first need; false when refused.
bool ready_zero_source(DeviceCore& core, VkCommandBuffer commands) {
  if (core.zero_source_filled) return true;
  if (!core.zero_source) {
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = kZeroSourceBytes;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (VkResult r = vkCreateBuffer(core.device, &info, nullptr, &core.zero_source); r != VK_SUCCESS) {
      core.zero_source = VK_NULL_HANDLE;
      core.failed(r, "vkCreateBuffer");
      return false;
    }
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(core.device, core.zero_source, &requirements);
    VkResult r = core.allocate(requirements, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &core.zero_source_memory);
    if (r == VK_SUCCESS) r = vkBindBufferMemory(core.device, core.zero_source, core.zero_source_memory, 0);
    if (r != VK_SUCCESS) {
      vkDestroyBuffer(core.device, core.zero_source, nullptr);
      if (core.zero_source_memory) vkFreeMemory(core.device, core.zero_source_memory, nullptr);
      core.zero_source = VK_NULL_HANDLE;
      core.zero_source_memory = VK_NULL_HANDLE;
      core.failed(r, "allocating the zero source");
      return false;
    }
  }
  vkCmdFillBuffer(commands, core.zero_source, 0, VK_WHOLE_SIZE, 0);
  full_barrier(commands);
  core.zero_source_filled = true;
  return true;
}

}  // namespace

void owe_zeroing(DeviceCore& core, const std::shared_ptr<BufferState>& buffer) {
  std::lock_guard lock(core.zero_mutex);
  buffer->zero_owed = true;
  buffer->zeroed = 0;
  core.zero_fills.push_back(buffer);
}

void owe_zeroing(DeviceCore& core, const std::shared_ptr<TextureState>& texture) {
  std::lock_guard lock(core.zero_mutex);
  // A swapchain image owes a clear again at each acquire; it is listed once.
  if (!texture->zero_owed) core.texture_inits.push_back(texture);
  texture->zero_owed = true;
  texture->laid_out = false;
  texture->zero_level = texture->zero_slice = texture->zero_row = 0;
}

ZeroWork owed_by_use(DeviceCore& core, const Recording* recording, bool all) {
  ZeroWork work;
  std::lock_guard lock(core.zero_mutex);
  for (const auto& copy : core.copies) {
    pay_buffer(work, copy.destination, kEverything);
    if (copy.texture) pay_copied(work, copy);
  }
  if (recording) {
    for (const auto& b : recording->used_buffers) pay_buffer(work, b, kEverything);
    // A texture's first use decides: one that writes it whole pays the layout only.
    auto overwriting = recording->overwriting_uses.begin();
    for (std::size_t i = 0; i < recording->used_textures.size(); ++i) {
      const bool overwrites = overwriting != recording->overwriting_uses.end() && *overwriting == i;
      if (overwrites) {
        ++overwriting;
        pay_overwritten(work, recording->used_textures[i]);
      } else {
        pay_texture(work, recording->used_textures[i], kEverything);
      }
    }
  }
  if (all) {
    for (const auto& debt : core.zero_fills) pay_buffer(work, debt.lock(), kEverything);
    for (const auto& debt : core.texture_inits) pay_texture(work, debt.lock(), kEverything);
  }
  if (!work.pieces.empty()) {
    settle(core.zero_fills);
    settle(core.texture_inits);
  }
  return work;
}

ZeroWork owed_step(DeviceCore& core, std::uint64_t budget) {
  ZeroWork work;
  std::lock_guard lock(core.zero_mutex);
  settle(core.zero_fills);
  settle(core.texture_inits);
  // Textures first: the buffers' debts are mostly small, the images' the large ones.
  for (const auto& debt : core.texture_inits) {
    if (work.bytes >= budget) break;
    pay_texture(work, debt.lock(), budget - work.bytes);
  }
  for (const auto& debt : core.zero_fills) {
    if (work.bytes >= budget) break;
    pay_buffer(work, debt.lock(), budget - work.bytes);
  }
  return work;
}

bool record_zeroing(DeviceCore& core, VkCommandBuffer commands, ZeroWork& work,
                    std::vector<std::shared_ptr<void>>& retained) {
  const bool copies = std::ranges::any_of(work.pieces, [](const ZeroPiece& p) { return !p.regions.empty(); });
  if (copies && !ready_zero_source(core, commands)) return false;
  for (auto& piece : work.pieces) {
    if (piece.buffer) {
      vkCmdFillBuffer(commands, piece.buffer->buffer, piece.offset, piece.size == 0 ? VK_WHOLE_SIZE : piece.size, 0);
      retained.push_back(std::move(piece.buffer));
      continue;
    }
    const TextureState& t = *piece.texture;
    if (piece.lay_out) lay_out(commands, t);
    if (piece.clear) clear_whole(commands, t);
    if (!piece.regions.empty()) {
      vkCmdCopyBufferToImage(commands, core.zero_source, t.image, VK_IMAGE_LAYOUT_GENERAL,
                             static_cast<std::uint32_t>(piece.regions.size()), piece.regions.data());
    }
    retained.push_back(std::move(piece.texture));
  }
  core.zeroed_bytes += work.bytes;
  return true;
}

}  // namespace vey_render::vk::internal
