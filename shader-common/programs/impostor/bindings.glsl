// The bind groups of the "impostor" programs.
//   0 "mesh view": the view, the sun and ambient light, the sky parameters and the view's lights
//     (the mesh pass's group)
//   1 "quads": the visible rows, the draw records and this slot's quad uniform (dynamic offset)
//   2 "impostor atlas" (impostor programs only): albedo, normal, slab, material, sampler
#extension GL_GOOGLE_include_directive : require
#include "shader-common/src/view.hpp"
#include "shader-common/src/sky.hpp"
#include "shader-common/src/draws.hpp"
#include "shader-common/src/fade.hpp"
#include "shader-common/src/light_bins.hpp"
#include "shader-common/src/shade.hpp"
#include "shader-common/src/impostor.hpp"

// The `View` record's matrices and viewport (its first 144 bytes).
layout(std140, set = 0, binding = 0) uniform ViewBlock {
  mat4 view_projection;
  mat4 view_inverse;
  vec4 viewport;
} camera;
#include "shader-common/programs/mesh/instance_bindings.glsl"
// The `QuadUniform` record (std140 packs each vec3 with the scalar after it, as C++ does).
layout(std140, set = 1, binding = 2) uniform QuadBlock {
  uint draw_record;
  uint views_per_side;
  uint cell_size;
  uint mip_levels;
  vec3 centre;
  float radius;
  vec3 mean_colour;
  uint reserved;
} quad;
