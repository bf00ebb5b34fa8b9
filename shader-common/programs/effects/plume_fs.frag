#version 460
// effects: plume_fs. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
layout(location = 0) out vec4 colour;
void main() {
}
