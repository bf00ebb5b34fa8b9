// The bind groups of the "post" programs, laid out by the shared records.
#extension GL_GOOGLE_include_directive : require
#include "shader-common/src/view.hpp"
#include "shader-common/src/post.hpp"
layout(std430, set = 0, binding = 0) readonly buffer ViewBlock { View view; };
layout(std430, set = 0, binding = 1) readonly buffer ToneBlock { Gt7 gt7; };
