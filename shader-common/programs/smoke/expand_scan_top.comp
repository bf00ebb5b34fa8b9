#version 460
// smoke: expand::scan_top. FIXME: a skeleton until its pass fills it.
#extension GL_EXT_null_initializer : require
#include "bindings.glsl"
layout(local_size_x = 64) in;
shared uint scratch[64] = {};
void main() {
}
