#pragma once
// The rock material the field's rocks share (file kind "rock_material"): exactly three plain KTX2
// textures (slot 0 colour, slot 1 two-channel, slot 2 linear) and a root of three above-zero
// numbers (12 bytes) carried for the renderer.
#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include "vey-asset/src/error.hpp"
#include "vey-asset/src/file_kind.hpp"
#include "vey-asset/src/texture.hpp"

namespace vey_asset::rock {

class RockMaterialFile {
 public:
  static constexpr file::FileKind kKind = file::FileKind::RockMaterial;

  [[nodiscard]] static std::expected<RockMaterialFile, error::DecodeError> decode(
      std::span<const std::uint8_t> bytes);
  // Checks the slots' encodings from slot 0; the numbers were checked as the root was read.
  [[nodiscard]] static std::expected<RockMaterialFile, error::DecodeFault> make(
      std::array<texture::Texture, 3> textures, std::array<float, 3> params);

  [[nodiscard]] const std::array<texture::Texture, 3>& textures() const { return textures_; }
  [[nodiscard]] const std::array<float, 3>& params() const { return params_; }

 private:
  RockMaterialFile(std::array<texture::Texture, 3> textures, std::array<float, 3> params)
      : textures_(std::move(textures)), params_(params) {}
  std::array<texture::Texture, 3> textures_;
  std::array<float, 3> params_;
};

}  // namespace vey_asset::rock
