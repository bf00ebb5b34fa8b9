#pragma once
// A view's distance bias: how much larger than its projected size the cull takes every object,
// by the view's MeshDistance quality level. The client's quality governor reads it too.
#include "vey-render/src/quality/quality.hpp"

namespace vey_render::cull {

// 0.35, 0.5, 0.71, 1.0, 1.41, 2.0 for levels 0 to 5; 2.0 above.
[[nodiscard]] float mesh_distance_bias(quality::Level mesh_distance);

}  // namespace vey_render::cull
