#version 460
// smoke: draw::sprite_wide_fs. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
layout(location = 0) out vec4 colour;
void main() {
}
