#pragma once
// Writes impostor, rock material, sky, smoke and credits files from plain values, so a test can
// write values the readers must refuse. The defaults are sound files with the smallest textures
// their rules allow.
//
//   ImpostorSpec impostor;            // grid 2, tile 16: four 32 × 32 textures of 2 levels
//   impostor.textures[3] = plain_texture(vk::kBc7Srgb, 32, 32, 2);
//   Bytes file = impostor.write();
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vey-asset/tests/forge/bytes.hpp"

namespace vey_asset::forge {

// A KTX2 texture of that Vulkan format with patterned, zstd-compressed levels.
[[nodiscard]] Bytes zstd_texture(std::uint32_t vk_format, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t levels);

struct ImpostorSpec {
  std::uint8_t grid = 2;
  std::uint16_t tile = 16;
  int tile_extra = 0;  // continuation bytes that make the tile's varint longer than needed
  std::array<float, 3> centre{0, 0, 0};
  float radius = 20.0f;
  std::array<float, 3> factors{0.5f, 1.0f, 0.0f};
  std::array<std::array<std::uint8_t, 12>, 2> hashes{};
  std::vector<Bytes> textures = sound_textures(32, 2);

  // Slot 0 Rgba8Srgb, slots 1 and 2 Rg8, slot 3 Rgba8Linear, each side × side with `levels`.
  [[nodiscard]] static std::vector<Bytes> sound_textures(std::uint32_t side, std::uint32_t levels);
  [[nodiscard]] Bytes root() const;
  [[nodiscard]] Bytes write() const;
};

struct RockMaterialSpec {
  std::array<float, 3> params{1.0f, 0.5f, 2.0f};
  std::vector<Bytes> textures = sound_textures();

  // 4 × 4, one level each: Rgba8Srgb, Rg8, Rgba8Linear.
  [[nodiscard]] static std::vector<Bytes> sound_textures();
  [[nodiscard]] Bytes write() const;
};

struct SkySpec {
  std::vector<Bytes> textures = {sound_texture(4, 2)};
  Bytes root;

  // Rg11b10Float with the full chain, zstd levels.
  [[nodiscard]] static Bytes sound_texture(std::uint32_t width, std::uint32_t height);
  // The same with a smooth sky in every level: dark at the poles, brightest at the horizon, the
  // same along each row, so that even a full-size sky compresses to little.
  [[nodiscard]] static Bytes gradient_texture(std::uint32_t width, std::uint32_t height);
  [[nodiscard]] Bytes write() const;
};

struct SmokeSpec {
  std::vector<std::pair<std::uint8_t, std::uint8_t>> runs{{0, 16}};  // start, count
  std::array<std::array<float, 3>, 16> stats{};
  std::vector<Bytes> textures = {zstd_texture(146, 4, 4, 1), zstd_texture(142, 4, 4, 1)};

  // A drawable puff: 256 × 256 atlases of 4 × 4 frames with their full chains, a BC7 sRGB density
  // (a soft ball that swells and frays over the sixteen frames) and a BC5 normal of its surface,
  // one run of all sixteen frames, and each frame's statistics (its ball's radius in the cell, its
  // density integrated over the cell, 0).
  [[nodiscard]] static SmokeSpec soft_puff();
  [[nodiscard]] Bytes root() const;
  [[nodiscard]] Bytes write() const;
};

struct CreditSpec {
  std::string title;
  std::string author;
  std::string detail;
  std::uint32_t licence = 0;
  std::string note;
};

struct CreditsSpec {
  std::vector<CreditSpec> credits;
  std::vector<Bytes> sections;

  [[nodiscard]] Bytes root() const;
  [[nodiscard]] Bytes write() const;
};

}  // namespace vey_asset::forge
