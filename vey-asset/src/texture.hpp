#pragma once
// A checked texture: its encoding, its size and the bytes of every mip level in full, ready for
// upload. Textures reach the client as KTX2 files stored in sections of built files; only a narrow
// subset of KTX2 is accepted: one 2-D image (no array layers, no cube faces), one of the eight
// encodings with its exact data format descriptor, a mip chain starting at the full size, and
// levels stored plainly or each compressed with zstd (the caller says which).
//
// Every `Texture` keeps these invariants:
//   - width and height are 1…8192, and multiples of 4 for the block-compressed encodings;
//   - 1 ≤ levels ≤ the bit length of the larger side (8192 allows 14; 1 × 1 allows 1);
//   - level i holds exactly ceil(wᵢ/B) × ceil(hᵢ/B) × block bytes, with wᵢ = max(1, width >> i),
//     hᵢ = max(1, height >> i) and B the encoding's block side.
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "vey-asset/src/error.hpp"
#include "vey-asset/src/texture_encoding.hpp"

namespace vey_asset::texture {

using error::Ktx2Fault;

inline constexpr std::uint32_t kMaxSide = 8192;

class Texture {
 public:
  using Level = std::vector<std::uint8_t>;

  // Checks the invariants; the first broken one gives `Size`, `Levels` or `LevelBytes`.
  [[nodiscard]] static std::expected<Texture, Ktx2Fault> make(TextureEncoding encoding,
                                                              std::uint32_t width,
                                                              std::uint32_t height,
                                                              std::vector<Level> levels);

  // Reads a KTX2 file whose levels are zstd-compressed exactly when `zstd_levels` is set.
  // Allocates no more than a level's due size and, for compressed levels, no more than the
  // compressed bytes can produce plus a window of at most 8 MiB: a damaged file stays bounded.
  [[nodiscard]] static std::expected<Texture, Ktx2Fault> from_ktx2(
      std::span<const std::uint8_t> bytes, bool zstd_levels);

  [[nodiscard]] TextureEncoding encoding() const { return encoding_; }
  [[nodiscard]] std::uint32_t width() const { return width_; }
  [[nodiscard]] std::uint32_t height() const { return height_; }
  [[nodiscard]] const std::vector<Level>& levels() const { return levels_; }

  bool operator==(const Texture&) const = default;

 private:
  Texture(TextureEncoding encoding, std::uint32_t width, std::uint32_t height,
          std::vector<Level> levels)
      : encoding_(encoding), width_(width), height_(height), levels_(std::move(levels)) {}

  TextureEncoding encoding_;
  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<Level> levels_;
};

// The bit length of the larger side: the length of the full mip chain.
[[nodiscard]] std::uint32_t full_chain(std::uint32_t width, std::uint32_t height);

// The bytes level `level` of such a texture must hold.
[[nodiscard]] std::uint64_t level_size(TextureEncoding encoding, std::uint32_t width,
                                       std::uint32_t height, std::uint32_t level);

}  // namespace vey_asset::texture
