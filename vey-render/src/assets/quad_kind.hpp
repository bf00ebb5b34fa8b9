#pragma once
// What the impostor pass draws of one installed kind: its view atlas's layout (or a plain quad),
// its bounding sphere, its mean colour and its kind row. Built by the kind install, in KindId
// order, whenever the kinds change.
#include <cstdint>

#include "shader-common/src/kinds.hpp"

namespace vey_render::assets {

struct QuadKind {
  // Atlas cells per side; 0 for a plain quad (a kind without an impostor).
  std::uint32_t views_per_side = 0;
  std::uint32_t cell_size = 0;  // pixels
  vey_shader_common::vec3 centre{0.0f};  // bounding sphere, model space
  float radius = 0.0f;
  vey_shader_common::vec3 mean_colour{0.5f};
  vey_shader_common::KindRow row{};
};

}  // namespace vey_render::assets
