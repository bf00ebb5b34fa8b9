#version 460
// effects: depth_resolve_fs. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
layout(location = 0) out vec4 colour;
void main() {
}
