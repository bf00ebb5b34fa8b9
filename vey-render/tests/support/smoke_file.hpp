#pragma once
// A small smoke file for the sprite tests: frame runs, square BC7 density and BC5 normal atlases of
// the given side and levels, and sixteen frames' statistics that differ from one another.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "vey-asset/src/smoke.hpp"
#include "vey-asset/tests/forge/small_kinds_writer.hpp"
#include "vey-render/src/vk/device.hpp"

namespace vey_render::smoke::sprites::test {

// Memory figures under which the memory line refuses everything.
inline constexpr vk::MemoryFigures kNothingFits{256ull << 20, 0};

inline constexpr std::uint32_t kBc7Srgb = 146;
inline constexpr std::uint32_t kBc5Snorm = 142;

struct Smoke {
  std::vector<std::pair<std::uint8_t, std::uint8_t>> runs;
  std::uint32_t side;
  std::uint32_t levels;
  std::uint32_t normal_levels = 1;  // fewer than the density's, so the two bindings tell apart
};

// Frame i's statistics: three numbers that differ from every other frame's.
inline std::array<float, 3> stats_of(std::size_t i) {
  return {static_cast<float>(i) + 0.25f, 2.0f * static_cast<float>(i) + 0.5f, 100.0f - static_cast<float>(i)};
}

inline vey_asset::smoke::SmokeFile smoke_file(const Smoke& smoke) {
  vey_asset::forge::SmokeSpec spec;
  spec.runs = smoke.runs;
  for (std::size_t i = 0; i < spec.stats.size(); ++i) spec.stats[i] = stats_of(i);
  spec.textures = {vey_asset::forge::zstd_texture(kBc7Srgb, smoke.side, smoke.side, smoke.levels),
                   vey_asset::forge::zstd_texture(kBc5Snorm, smoke.side, smoke.side, smoke.normal_levels)};
  auto decoded = vey_asset::smoke::SmokeFile::decode(spec.write());
  if (!decoded) throw std::runtime_error("the test smoke did not decode");
  return std::move(*decoded);
}

}  // namespace vey_render::smoke::sprites::test
