// The bind groups of the "mesh" programs.
//   0 "mesh view": the view, the sun and ambient light, the sky parameters and the view's lights
//   1 "mesh": the visible rows, the draw records and this draw's uniform (dynamic offset)
//   2 "materials": 1024 textures, the sampler of the anisotropy level, the material rows
//   3 "rock material" (rock programs only): base colour, normal map, the rock parameters
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_nonuniform_qualifier : require
#include "shader-common/src/view.hpp"
#include "shader-common/src/material.hpp"
#include "shader-common/src/draws.hpp"
#include "shader-common/src/sky.hpp"
#include "shader-common/src/light_bins.hpp"
#include "shader-common/src/fade.hpp"
#include "shader-common/src/shade.hpp"
#include "shader-common/src/rock.hpp"

// The `View` record read through std140: words 32–35 viewport and its reciprocal, 37 near-fade
// distance, 38 near-fade rate, 39 cap opacity, 40–42 camera grid position, 43 render tick,
// 44 render fraction, 45 cap brightness.
layout(std140, set = 0, binding = 0) uniform ViewBlock {
  mat4 view_projection;
  mat4 view_inverse;
  vec4 viewport;
  vec4 fades;
  ivec4 camera_grid;
  vec4 time_cap;
} camera;
#include "shader-common/programs/mesh/instance_bindings.glsl"
layout(std430, set = 0, binding = 6) readonly buffer LightZBinRows { LightZBin light_zbins[]; };
layout(std430, set = 0, binding = 7) readonly buffer LightMaskWords { uint light_masks[]; };
layout(std140, set = 1, binding = 2) uniform DrawBlock {
  uint draw_index;
  uint material_index;  // all ones: none (rock slots)
  uint reserved0;
  uint reserved1;
} draw_uniform;

layout(set = 2, binding = 0) uniform texture2D material_textures[1024];
layout(set = 2, binding = 1) uniform sampler material_sampler;
layout(std430, set = 2, binding = 2) readonly buffer MaterialRows { Material materials[]; };
