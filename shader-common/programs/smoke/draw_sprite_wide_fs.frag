#version 460
// smoke: draw::sprite_wide_fs.
// FIXME: draws nothing until the shades carry puffs.
#include "bindings.glsl"
layout(location = 0) in vec2 quad;
layout(location = 1) flat in uint shade;
layout(location = 0) out vec4 colour;
void main() {
  discard;
}
