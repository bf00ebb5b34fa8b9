#pragma once
// An impostor (file kind "impostor"): four atlas textures of a model seen from grid × grid
// directions, with the numbers that lay them out. Sections: exactly four plain KTX2 textures,
// slot 0 colour, slots 1 and 2 two-channel, slot 3 linear, each a square of grid × tile texels
// with the level count the tile allows.
//
// Root (54 to 56 bytes): grid (u8, at least 2), tile (u16 varint, not 0), the sphere's centre and
// radius (four floats), three zero-to-one factors, two content hashes.
#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include "vey-asset/src/error.hpp"
#include "vey-asset/src/file_kind.hpp"
#include "vey-asset/src/hash.hpp"
#include "vey-asset/src/mesh.hpp"
#include "vey-asset/src/texture.hpp"

namespace vey_asset::impostor {

// Atlas cells per side: at least 2.
class ImpostorGrid {
 public:
  [[nodiscard]] static std::optional<ImpostorGrid> make(std::uint8_t cells) {
    if (cells < 2) return std::nullopt;
    return ImpostorGrid(cells);
  }
  [[nodiscard]] std::uint8_t get() const { return cells_; }
  bool operator==(const ImpostorGrid&) const = default;

 private:
  explicit ImpostorGrid(std::uint8_t cells) : cells_(cells) {}
  std::uint8_t cells_;
};

// The level count an atlas of cells `tile` texels wide has: one, plus one for each halving while
// the cell is even and at least 16 texels (64 → 4, 48 → 3, 30 → 2, 15 → 1).
[[nodiscard]] std::uint32_t levels_for_tile(std::uint16_t tile);

class ImpostorFile {
 public:
  static constexpr file::FileKind kKind = file::FileKind::Impostor;

  [[nodiscard]] static std::expected<ImpostorFile, error::DecodeError> decode(
      std::span<const std::uint8_t> bytes);
  // The content checks: every slot's size, then every slot's level count, then the encodings,
  // then the sphere; the first failure is returned.
  [[nodiscard]] static std::expected<ImpostorFile, error::DecodeFault> make(
      std::array<texture::Texture, 4> textures, mesh::Sphere sphere, std::uint16_t tile,
      ImpostorGrid grid, std::array<float, 3> factors, std::array<hash::ContentHash, 2> hashes);

  [[nodiscard]] const std::array<texture::Texture, 4>& textures() const { return textures_; }
  [[nodiscard]] const mesh::Sphere& sphere() const { return sphere_; }
  [[nodiscard]] std::uint16_t tile() const { return tile_; }
  [[nodiscard]] ImpostorGrid grid() const { return grid_; }
  [[nodiscard]] const std::array<float, 3>& factors() const { return factors_; }
  [[nodiscard]] const std::array<hash::ContentHash, 2>& hashes() const { return hashes_; }

 private:
  ImpostorFile(std::array<texture::Texture, 4> textures, mesh::Sphere sphere, std::uint16_t tile,
               ImpostorGrid grid, std::array<float, 3> factors, std::array<hash::ContentHash, 2> hashes)
      : textures_(std::move(textures)), sphere_(sphere), tile_(tile), grid_(grid), factors_(factors),
        hashes_(hashes) {}

  std::array<texture::Texture, 4> textures_;
  mesh::Sphere sphere_;
  std::uint16_t tile_;
  ImpostorGrid grid_;
  std::array<float, 3> factors_;
  std::array<hash::ContentHash, 2> hashes_;
};

}  // namespace vey_asset::impostor
