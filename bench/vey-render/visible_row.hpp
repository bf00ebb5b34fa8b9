#pragma once
// One placed instance as the cull pass writes it, for the benchmarks that fill the mesh pass's
// visible rows themselves instead of culling a scene.
#include <array>
#include <cstdint>

#include "vey-render/src/mesh/pass.hpp"

namespace vey_render::bench {

struct VisibleRow {
  std::array<float, 3> position;
  float scale;
  std::array<float, 4> rotation;
  std::array<std::uint32_t, 4> words;  // fade tier, drawn tier, fade, near
};
static_assert(sizeof(VisibleRow) == mesh::kVisibleRowBytes);

}  // namespace vey_render::bench
