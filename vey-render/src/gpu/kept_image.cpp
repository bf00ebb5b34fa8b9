/*
 * Copies a drawn surface texture into a buffer and back, so that a later frame can present the
 * same picture without drawing it. keep records the copy and notes size, row pitch and format;
 * holds compares size and format with a surface, and restore relies on that match, so holds must
 * have said yes first.
 */
#include "vey-render/src/gpu/kept_image.hpp"

#include "vey-render/src/vk/texture_format.hpp"

namespace vey_render::gpu {

namespace {

// A copy's rows lie 256 bytes apart at least.
constexpr std::uint32_t kRowAlignment = 256;

}  // namespace

void KeptImage::keep(const vk::Device& device, vk::CommandEncoder& encoder, const vk::Texture& target) {
  const auto& d = target.descriptor();
  const std::uint32_t texel = vk::block_info(d.format).copy_size.value_or(4);
  // Rounds the row up to the alignment: 100 texels of 4 bytes are 400 bytes, which become 512.
  const std::uint32_t row = (d.size.width * texel + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  const std::uint64_t size = std::uint64_t{row} * d.size.height;
  if (!buffer_.valid() || buffer_.size() != size) {
    buffer_ = device.create_buffer({"kept picture", size, vk::BufferUsage::kCopySrc | vk::BufferUsage::kCopyDst});
  }
  width_ = d.size.width;
  height_ = d.size.height;
  bytes_per_row_ = row;
  format_ = d.format;
  held_ = buffer_.valid();
  if (held_) encoder.copy_texture_to_buffer(target, 0, buffer_, 0, row);
}

bool KeptImage::holds(const vk::SurfaceConfiguration& config) const noexcept {
  return held_ && width_ == config.width && height_ == config.height && format_ == config.format;
}

void KeptImage::restore(vk::CommandEncoder& encoder, const vk::Texture& target) const {
  encoder.copy_buffer_to_texture(buffer_, 0, bytes_per_row_, target, 0);
}

}  // namespace vey_render::gpu
