#version 460
// overlay: label_hold. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
layout(local_size_x = 64) in;
void main() {
}
