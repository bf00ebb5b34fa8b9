// Textures: their images and formats, the zeroing of new ones, their views and the copies in and out.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/internal.hpp"
#include "vey-render/src/vk/sampled.hpp"

namespace vey_render::vk {

namespace internal {

// Turns texture descriptions into Vulkan images, views them and records copies between them and
// buffers. `create_texture` checks the description, makes the image with its memory, fills a
// shared `TextureState` and registers the zeroing it owes; when refused, it returns a texture that
// keeps its descriptor but is not valid. Level and format views are further states on the same
// image, built by `view_state`, and `view_of` makes the Vulkan view behind any state on first use.
// Handles go to the core's `retire` when a state dies, since submitted work may still use them.
VkFormat vk_format(TextureFormat format) {
  using F = TextureFormat;
  switch (format) {
    case F::R8Unorm: return VK_FORMAT_R8_UNORM;
    case F::Rg8Unorm: return VK_FORMAT_R8G8_UNORM;
    case F::Rgba8Unorm: return VK_FORMAT_R8G8B8A8_UNORM;
    case F::Rgba8UnormSrgb: return VK_FORMAT_R8G8B8A8_SRGB;
    case F::Bgra8Unorm: return VK_FORMAT_B8G8R8A8_UNORM;
    case F::Bgra8UnormSrgb: return VK_FORMAT_B8G8R8A8_SRGB;
    case F::R16Float: return VK_FORMAT_R16_SFLOAT;
    case F::Rg16Float: return VK_FORMAT_R16G16_SFLOAT;
    case F::Rgba16Float: return VK_FORMAT_R16G16B16A16_SFLOAT;
    case F::R32Float: return VK_FORMAT_R32_SFLOAT;
    case F::Rg32Float: return VK_FORMAT_R32G32_SFLOAT;
    case F::Rgba32Float: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case F::R32Uint: return VK_FORMAT_R32_UINT;
    // Vulkan names packed formats from the highest bits down, so B10G11R11 has red in the lowest
    // bits, like the other name.
    case F::Rg11b10Float: return VK_FORMAT_B10G11R11_UFLOAT_PACK32;
    case F::Depth16Unorm: return VK_FORMAT_D16_UNORM;
    case F::Depth24Plus: return VK_FORMAT_X8_D24_UNORM_PACK32;
    case F::Depth24PlusStencil8: return VK_FORMAT_D24_UNORM_S8_UINT;
    case F::Depth32Float: return VK_FORMAT_D32_SFLOAT;
    case F::Depth32FloatStencil8: return VK_FORMAT_D32_SFLOAT_S8_UINT;
    case F::Bc1RgbaUnorm: return VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
    case F::Bc1RgbaUnormSrgb: return VK_FORMAT_BC1_RGBA_SRGB_BLOCK;
    case F::Bc5RgUnorm: return VK_FORMAT_BC5_UNORM_BLOCK;
    case F::Bc5RgSnorm: return VK_FORMAT_BC5_SNORM_BLOCK;
    case F::Bc7RgbaUnorm: return VK_FORMAT_BC7_UNORM_BLOCK;
    case F::Bc7RgbaUnormSrgb: return VK_FORMAT_BC7_SRGB_BLOCK;
  }
  // Reached only by a value outside the enumerators above. With no default case, a compiler can
  // warn when a new format is left out.
  return VK_FORMAT_UNDEFINED;
}

// The view is handed over before the image it looks into. A state from `view_state` is not
// `owned`, so it gives up its own view but leaves the image and memory to the texture that made
// them.
TextureState::~TextureState() {
  if (view) core->retire({0, VK_OBJECT_TYPE_IMAGE_VIEW, reinterpret_cast<std::uint64_t>(view), {}, {}});
  if (image && owned) core->retire({0, VK_OBJECT_TYPE_IMAGE, reinterpret_cast<std::uint64_t>(image), memory, VK_NULL_HANDLE});
}

VkImageView view_of(TextureState& t) {
  // Bind groups may be made on any thread, so two may ask for the first view at once.
  std::lock_guard lock(t.core->view_mutex);
  if (t.view) return t.view;
  const auto& d = t.descriptor;
  VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  info.image = t.image;
  // The third size means depth for a volume and layers otherwise: with 6 there, a 2D texture gets
  // an array view and a 3D one a plain 3D view.
  const bool layers = d.dimension != TextureDimension::D3 && d.size.depth_or_array_layers > 1;
  info.viewType = d.dimension == TextureDimension::D1   ? (layers ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D)
                  : d.dimension == TextureDimension::D3 ? VK_IMAGE_VIEW_TYPE_3D
                  : layers                              ? VK_IMAGE_VIEW_TYPE_2D_ARRAY
                                                        : VK_IMAGE_VIEW_TYPE_2D;
  info.format = t.format;
  // A depth-stencil texture is sampled and drawn through its depth.
  const VkImageAspectFlags aspects =
      (t.aspects & VK_IMAGE_ASPECT_DEPTH_BIT) ? VkImageAspectFlags{VK_IMAGE_ASPECT_DEPTH_BIT} : t.aspects;
  // A state with `whole` set is a view and must stop at its own level count: base level 2 with
  // count 1 shows level 2 alone, where the remaining-levels constant would also show the smaller
  // ones.
  info.subresourceRange = {aspects, t.base_level, t.whole ? t.descriptor.mip_level_count : VK_REMAINING_MIP_LEVELS, 0,
                           VK_REMAINING_ARRAY_LAYERS};
  if (VkResult r = vkCreateImageView(t.core->device, &info, nullptr, &t.view); r != VK_SUCCESS) {
    // A null handle makes the next call try again instead of returning the result of a failed
    // creation.
    t.view = VK_NULL_HANDLE;
    t.core->failed(r, fmt::format("the view of texture \"{}\"", d.label));
  } else {
    t.core->views_made.fetch_add(1, std::memory_order_relaxed);
  }
  return t.view;
}

// Copies what describes the image but not `view` or `memory`. The caller can then change level or
// format, and `view_of` builds a matching view from the changed values.
std::shared_ptr<TextureState> view_state(const std::shared_ptr<TextureState>& source) {
  auto view = std::make_shared<TextureState>();
  view->core = source->core;
  // A view of a view points straight at the first texture, so the chain is one step deep and the
  // image outlives every view of it.
  view->whole = source->whole ? source->whole : source;
  view->base_level = source->base_level;
  view->image = source->image;
  view->format = source->format;
  view->aspects = source->aspects;
  view->owned = false;
  view->descriptor = source->descriptor;
  return view;
}

}  // namespace internal

using namespace internal;

// A default-made texture has no state, so a static empty descriptor gives the reference something
// lasting to refer to.
const TextureDescriptor& Texture::descriptor() const {
  static const TextureDescriptor none;
  return state_ ? state_->descriptor : none;
}
bool Texture::valid() const { return state_ && state_->image; }

// Every early return comes before `image` is stored in the state, so the destructor finds nothing
// to retire. Bad descriptions are raised as validation errors, driver failures go through
// `failed`.
Texture Device::create_texture(const TextureDescriptor& descriptor) const {
  auto& core = *core_;
  Texture result;
  result.state_ = std::make_shared<TextureState>();
  auto& t = *result.state_;
  t.core = core_;
  t.descriptor = descriptor;
  const auto block = block_info(descriptor.format);
  const auto& d = descriptor;
  const auto largest = std::max({d.size.width, d.size.height, d.dimension == TextureDimension::D3 ? d.size.depth_or_array_layers : 1});
  // Counts the halvings down to one texel: for 256, 256 >> 8 is still 1 and 256 >> 9 is 0, so the
  // limit is 9 levels. Array layers do not shrink from level to level, hence only a volume's depth
  // counts in `largest`.
  std::uint32_t most_levels = 1;
  while ((largest >> most_levels) > 0) ++most_levels;
  // Multisampled textures have one level and no block compression. Compressed sizes must be whole
  // blocks, so a BC1 texture (blocks of 4 × 4) that is 10 texels wide is refused.
  if (d.size.width == 0 || d.size.height == 0 || d.size.depth_or_array_layers == 0 || d.mip_level_count == 0 ||
      d.mip_level_count > most_levels || (d.sample_count != 1 && d.sample_count != 4) ||
      (d.sample_count == 4 && (d.mip_level_count != 1 || block.compressed)) ||
      (block.compressed && (d.size.width % block.width != 0 || d.size.height % block.height != 0))) {
    core.raise(ErrorFilter::Validation, fmt::format("texture \"{}\" has an invalid description", d.label));
    return result;
  }
  VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  info.imageType = d.dimension == TextureDimension::D1   ? VK_IMAGE_TYPE_1D
                   : d.dimension == TextureDimension::D2 ? VK_IMAGE_TYPE_2D
                                                         : VK_IMAGE_TYPE_3D;
  info.format = vk_format(d.format);
  // Vulkan demands height 1 for 1D images and a single layer for 3D ones. A third size of 16
  // becomes depth 16 with one layer for a volume, or depth 1 with 16 layers otherwise.
  info.extent = {d.size.width, d.dimension == TextureDimension::D1 ? 1 : d.size.height,
                 d.dimension == TextureDimension::D3 ? d.size.depth_or_array_layers : 1};
  info.mipLevels = d.mip_level_count;
  info.arrayLayers = d.dimension == TextureDimension::D3 ? 1 : d.size.depth_or_array_layers;
  info.samples = d.sample_count == 4 ? VK_SAMPLE_COUNT_4_BIT : VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  // Both transfer uses are set whatever the descriptor asks; the copy methods refuse by the
  // descriptor's usage flags instead.
  info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (d.usage & TextureUsage::kTextureBinding) info.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
  if (d.usage & TextureUsage::kStorageBinding) info.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
  if (d.usage & TextureUsage::kRenderAttachment) {
    info.usage |= (block.depth || block.stencil) ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                                                 : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  }
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  std::vector<VkFormat> formats{info.format};
  for (const TextureFormat f : d.view_formats) {
    if (f != d.format && srgb_twin(d.format) != f) {
      core.raise(ErrorFilter::Validation, fmt::format("texture \"{}\" cannot be viewed in a format of other texels", d.label));
      return result;
    }
    formats.push_back(vk_format(f));
  }
  VkImageFormatListCreateInfo format_list{VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO};
  // Vulkan allows views in another format only on a mutable image; the list tells the driver which
  // formats to expect. `formats` and `format_list` are passed by pointer, so both must live until
  // `vkCreateImage` returns.
  if (formats.size() > 1) {
    info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
    format_list.viewFormatCount = static_cast<std::uint32_t>(formats.size());
    format_list.pViewFormats = formats.data();
    info.pNext = &format_list;
  }
  VkImage image = VK_NULL_HANDLE;
  if (VkResult r = vkCreateImage(core.device, &info, nullptr, &image); r != VK_SUCCESS) {
    core.failed(r, fmt::format("creating texture \"{}\"", d.label));
    return result;
  }
  VkMemoryRequirements requirements;
  vkGetImageMemoryRequirements(core.device, image, &requirements);
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkResult r = core.allocate(requirements, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &memory);
  if (r == VK_SUCCESS) r = vkBindImageMemory(core.device, image, memory, 0);
  // Serves both failures: `memory` is null if the allocation failed and set if the binding did.
  // The handles are destroyed at once, not retired, because no submission has seen them.
  if (r != VK_SUCCESS) {
    vkDestroyImage(core.device, image, nullptr);
    if (memory) vkFreeMemory(core.device, memory, nullptr);
    core.failed(r, fmt::format("allocating texture \"{}\"", d.label));
    return result;
  }
  // From here `valid()` is true and the destructor retires the image together with its memory.
  t.image = image;
  t.memory = memory;
  t.format = info.format;
  t.aspects = block.depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
  if (block.stencil) t.aspects |= VK_IMAGE_ASPECT_STENCIL_BIT;
  core.name(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<std::uint64_t>(image), d.label);
  if (d.usage & TextureUsage::kTextureBinding) core.note(state_text(sampled_view_of(d)), {});
  // Fresh Vulkan memory has undefined contents. The debt is registered last, when the state is
  // completely filled in.
  owe_zeroing(core, result.state_);
  return result;
}

Texture Device::create_level_view(const Texture& texture, std::uint32_t mip_level) const {
  const auto& d = texture.descriptor();
  if (!texture.valid() || d.sample_count != 1 || mip_level >= d.mip_level_count) {
    core_->raise(ErrorFilter::Validation, fmt::format("level {} of texture \"{}\" cannot be viewed", mip_level, d.label));
    return Texture{};
  }
  Texture result;
  result.state_ = internal::view_state(texture.state_);
  auto& t = *result.state_;
  // Added, not assigned, because the source may itself be a view: level 0 of a view based at level
  // 2 is level 2 of the image.
  t.base_level += mip_level;
  const Extent3d size = mip_level_size(d, mip_level);
  t.descriptor.size = size;
  // With one level left, later calls on this view accept level 0 alone, and the size above is that
  // level's: 64 × 32 for level 2 of a 256 × 128 texture.
  t.descriptor.mip_level_count = 1;
  if (d.usage & TextureUsage::kTextureBinding) core_->note(state_text(sampled_view_of(t.descriptor, t.base_level)), {});
  return result;
}

Texture Device::create_format_view(const Texture& texture, TextureFormat format) const {
  const auto& d = texture.descriptor();
  if (!texture.valid() || (format != d.format && std::ranges::find(d.view_formats, format) == d.view_formats.end())) {
    core_->raise(ErrorFilter::Validation, fmt::format("texture \"{}\" cannot be viewed in format {}", d.label,
                                                      static_cast<int>(format)));
    return Texture{};
  }
  Texture result;
  // While an earlier view in this format is alive it is shared, and with it its Vulkan view. The
  // weak pointer does not keep it alive by itself.
  if (auto kept = texture.state_->kept_format_view.lock(); kept && kept->descriptor.format == format) {
    result.state_ = std::move(kept);
    return result;
  }
  result.state_ = internal::view_state(texture.state_);
  auto& t = *result.state_;
  // Both formats must change together: `view_of` reads `t.format`, while the copies and further
  // views go by the descriptor.
  t.format = vk_format(format);
  t.descriptor.format = format;
  if (format != d.format && (d.usage & TextureUsage::kTextureBinding)) {
    core_->note(state_text(sampled_view_of(t.descriptor, t.base_level)), {});
  }
  return result;
}

void CommandEncoder::copy_texture_to_buffer(const Texture& texture, std::uint32_t mip_level, const Buffer& buffer,
                                            std::uint64_t offset, std::uint32_t bytes_per_row) {
  auto* live_rec = live("copy_texture_to_buffer");
  if (!live_rec) return;
  auto& rec = *live_rec;
  const auto& d = texture.descriptor();
  const auto layout = copy_layout(d, mip_level, bytes_per_row);
  const auto& [block, size, block_bytes, row_bytes, needed, layers, depth] = layout;
  // The offset is tested before the subtraction, which would wrap for unsigned sizes: offset 2048
  // in a 1024-byte buffer would otherwise appear to leave a huge room. Depth can be read out here,
  // but formats with stencil cannot.
  if (!texture.valid() || !buffer.valid() || !(d.usage & TextureUsage::kCopySrc) ||
      !(buffer.usage() & BufferUsage::kCopyDst) || block_bytes == 0 || block.stencil || d.sample_count != 1 ||
      mip_level >= d.mip_level_count || bytes_per_row % 256 != 0 || bytes_per_row < row_bytes ||
      offset > buffer.size() || needed > buffer.size() - offset || rec.open_pass || rec.finished) {
    rec.core->raise(ErrorFilter::Validation,
                    fmt::format("copy of texture \"{}\" into buffer \"{}\" is not allowed", d.label, buffer.label()));
    return;
  }
  rec.barrier();
  VkBufferImageCopy region{};
  region.bufferOffset = offset;
  // Vulkan counts the row length in texels, not bytes: 256 bytes are 64 texels at 4 bytes each,
  // and 128 for BC1, with 8 bytes per 4-texel block (256 / 8 * 4).
  region.bufferRowLength = bytes_per_row / block_bytes * block.width;
  region.imageSubresource = {block.depth ? VkImageAspectFlags{VK_IMAGE_ASPECT_DEPTH_BIT} : VkImageAspectFlags{VK_IMAGE_ASPECT_COLOR_BIT},
                             texture.state_->base_level + mip_level, 0, layers};
  region.imageExtent = {size.width, size.height, depth};
  // No layout change is recorded here, so the image must be in the general layout when the command
  // runs.
  vkCmdCopyImageToBuffer(rec.commands, texture.state_->image, VK_IMAGE_LAYOUT_GENERAL, buffer.state_->buffer, 1, &region);
  rec.retain(texture.state_);
  rec.used_textures.push_back(texture.state_);
  rec.used_buffers.push_back(buffer.state_);
}

void CommandEncoder::copy_buffer_to_texture(const Buffer& buffer, std::uint64_t offset, std::uint32_t bytes_per_row,
                                            const Texture& texture, std::uint32_t mip_level) {
  auto* live_rec = live("copy_buffer_to_texture");
  if (!live_rec) return;
  auto& rec = *live_rec;
  const auto& d = texture.descriptor();
  const auto layout = copy_layout(d, mip_level, bytes_per_row);
  const auto& [block, size, block_bytes, row_bytes, needed, layers, depth] = layout;
  // Stricter than the copy out: depth formats are refused too, and the offset must be a multiple
  // of the block size, as Vulkan requires for colour data. For BC7, with 16-byte blocks, offset 32
  // passes and 24 does not.
  if (!texture.valid() || !buffer.valid() || !(d.usage & TextureUsage::kCopyDst) ||
      !(buffer.usage() & BufferUsage::kCopySrc) || block_bytes == 0 || block.depth || block.stencil ||
      d.sample_count != 1 || mip_level >= d.mip_level_count || bytes_per_row % 256 != 0 || bytes_per_row < row_bytes ||
      offset % block_bytes != 0 || offset > buffer.size() || needed > buffer.size() - offset || rec.open_pass ||
      rec.finished) {
    rec.core->raise(ErrorFilter::Validation,
                    fmt::format("copy of buffer \"{}\" into texture \"{}\" is not allowed", buffer.label(), d.label));
    return;
  }
  rec.barrier();
  VkBufferImageCopy region{};
  region.bufferOffset = offset;
  region.bufferRowLength = bytes_per_row / block_bytes * block.width;
  // The colour aspect can be fixed because depth and stencil were refused above. The view's base
  // level is added, so level 0 of a level view writes the right level of the shared image.
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, texture.state_->base_level + mip_level, 0, layers};
  region.imageExtent = {size.width, size.height, depth};
  vkCmdCopyBufferToImage(rec.commands, buffer.state_->buffer, texture.state_->image, VK_IMAGE_LAYOUT_GENERAL, 1, &region);
  rec.retain(texture.state_);
  rec.used_textures.push_back(texture.state_);
  rec.used_buffers.push_back(buffer.state_);
}

}  // namespace vey_render::vk
