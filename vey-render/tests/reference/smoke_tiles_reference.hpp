#pragma once
// A CPU model of the smoke tile kernel for one tile, written from its rules rather than from the
// program: every candidate rated, the seats picked by sorting (rating descending, then id), and
// the slice sums integrated numerically in double precision (adaptive Simpson) where the kernel
// uses a closed form, so the two meet only through the rules.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "shader-common/src/view.hpp"

namespace vey_render::smoke::sprites::reference {

// One row of the view's light list as the lights pass writes it (12 words).
struct TileLight {
  std::array<float, 3> start{};
  float range = 0.0f;
  std::array<float, 3> end{};
  std::uint32_t id = 0;
  std::array<float, 3> colour{};
};

// What the kernel reads for a tile besides the lights.
struct TileFrame {
  vey_shader_common::View view{};
  float softening = 0.0f;         // the light parameters' softening term
  std::array<float, 32> words{};  // the scaled smoke block; words 27, 28 and 30 hold integers
};

struct TileModel {
  std::uint32_t big = 0;
  std::uint32_t other = 0;
  float scale = 1.0f;
  bool distant = false;
  std::vector<std::uint32_t> seat_ids;  // seat order: big lights first
  std::array<std::array<double, 3>, 16> values{};
};

// Tile `tile` (x fastest on the 64 × 36 grid) with the occupied slices `mask` (its 3 × 3
// neighbourhood's, cut by the view's), the first `big` lights of `lights` as the view-wide big
// lights and `listed` (indices into `lights`) as the lights its mask names.
[[nodiscard]] TileModel tile(const TileFrame& frame, std::uint32_t tile, std::uint32_t mask,
                             std::span<const TileLight> lights, std::uint32_t big,
                             std::span<const std::uint32_t> listed);

}  // namespace vey_render::smoke::sprites::reference
