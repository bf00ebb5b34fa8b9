// The bind groups of the "mesh" programs, laid out by the shared records.
#extension GL_GOOGLE_include_directive : require
#include "shader-common/src/view.hpp"
layout(std430, set = 0, binding = 0) readonly buffer ViewBlock { View view; };
layout(std430, set = 0, binding = 1) readonly buffer LightBlock { LightParams light_params; };
layout(std430, set = 0, binding = 2) readonly buffer RockBlock { RockParams rock; };
layout(std430, set = 0, binding = 3) readonly buffer Poses { Pose poses[]; };
layout(std430, set = 0, binding = 4) readonly buffer NearBlock { NearWords near_words[]; };
