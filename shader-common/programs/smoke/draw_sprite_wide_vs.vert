#version 460
// smoke: draw::sprite_wide_vs.
// FIXME: places no quad yet (every vertex at the clip origin, w 0: nothing is rasterised) until
// the shades carry puffs.
#include "bindings.glsl"
layout(location = 0) out vec2 quad;
layout(location = 1) flat out uint shade;
void main() {
  quad = vec2(0.0);
  shade = uint(gl_InstanceIndex);
  gl_Position = vec4(0.0);
}
