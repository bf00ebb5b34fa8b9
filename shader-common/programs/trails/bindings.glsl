// The bind groups of the "trails" programs, laid out by the shared records.
#extension GL_GOOGLE_include_directive : require
#include "shader-common/src/view.hpp"
#include "shader-common/src/overlay.hpp"
layout(std430, set = 0, binding = 0) readonly buffer ViewBlock { View view; };
layout(std430, set = 0, binding = 1) buffer Ribbons { RibbonLook ribbon_looks[]; };
layout(std430, set = 0, binding = 2) buffer Poses { Pose poses[]; };
