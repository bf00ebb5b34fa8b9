#version 460
// post: exposure_reduce. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
layout(local_size_x = 256) in;
void main() {
}
