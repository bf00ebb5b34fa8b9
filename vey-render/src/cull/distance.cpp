/*
 * Turns a quality level into a cull size factor by table lookup, clamping the index to the last
 * entry.
 */
#include "vey-render/src/cull/distance.hpp"

#include <algorithm>
#include <array>

namespace vey_render::cull {

float mesh_distance_bias(quality::Level mesh_distance) {
  constexpr std::array<float, 6> kBias{0.35f, 0.5f, 0.71f, 1.0f, 1.41f, 2.0f};
  return kBias[std::min<std::size_t>(mesh_distance.value, kBias.size() - 1)];
}

}  // namespace vey_render::cull
