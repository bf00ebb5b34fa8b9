#version 460
// smoke: draw::sprite_wide_vs. Instance i draws shade thin kept + i.
#include "bindings.glsl"
#include "sprite_records.glsl"
#include "sprite_vs.glsl"
void main() {
  uint thin = uint(totals.length()) >= 3u ? totals[2] : 0u;
  sprite_vertex(thin + uint(gl_InstanceIndex));
}
