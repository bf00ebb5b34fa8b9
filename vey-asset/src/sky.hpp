#pragma once
// The sky (file kind "sky"): one KTX2 texture with zstd-compressed levels, in `Rg11b10Float` with
// its full mip chain; the root is empty.
#include <cstdint>
#include <expected>
#include <span>

#include "vey-asset/src/error.hpp"
#include "vey-asset/src/file_kind.hpp"
#include "vey-asset/src/texture.hpp"

namespace vey_asset::sky {

class SkyFile {
 public:
  static constexpr file::FileKind kKind = file::FileKind::Sky;

  [[nodiscard]] static std::expected<SkyFile, error::DecodeError> decode(std::span<const std::uint8_t> bytes);

  [[nodiscard]] const texture::Texture& texture() const { return texture_; }

 private:
  explicit SkyFile(texture::Texture texture) : texture_(std::move(texture)) {}
  texture::Texture texture_;
};

}  // namespace vey_asset::sky
