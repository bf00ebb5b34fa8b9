// The bind groups of the "lights" programs, laid out by the shared records.
#extension GL_GOOGLE_include_directive : require
#include "shader-common/src/view.hpp"
layout(std430, set = 0, binding = 0) readonly buffer ViewBlock { View view; };
layout(std430, set = 0, binding = 1) readonly buffer LightBlock { LightParams light_params; };
layout(std430, set = 0, binding = 2) buffer ShipRows { ShipRow ships[]; };
layout(std430, set = 0, binding = 3) buffer Poses { Pose poses[]; };
