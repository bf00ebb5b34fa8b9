// The bind groups of the "sky" programs, laid out by the shared records.
#extension GL_GOOGLE_include_directive : require
#include "shader-common/src/sky.hpp"
// The view uniform as these programs read it: its two matrices and the viewport's size and
// reciprocal (the View record's first 144 bytes, which std140 lays out as C++ does).
layout(std140, set = 0, binding = 0) uniform ViewBlock {
  mat4 view_projection;
  mat4 inverse_view_projection;
  vec4 viewport;
} view;
layout(std140, set = 0, binding = 1) uniform SceneLightBlock { SceneLight light; };
layout(std140, set = 0, binding = 2) uniform SkyParamsBlock { SkyParams params; };
