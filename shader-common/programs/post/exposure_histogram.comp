#version 460
// post: exposure_histogram. FIXME: a skeleton until its pass fills it.
#extension GL_EXT_null_initializer : require
#include "bindings.glsl"
layout(local_size_x = 16, local_size_y = 16) in;
shared uint scratch[64] = {};
void main() {
}
