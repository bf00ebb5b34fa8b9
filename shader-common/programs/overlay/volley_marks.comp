#version 460
// overlay: volley_marks. One invocation a chain row: a volley with live missiles gets the filled
// arrow head (points 13-15) turned to its heading on screen, in the own style for the viewer's
// team and the enemy style otherwise.
// FIXME: labels are taken as off: no group roots and no count glyphs yet.
#include "compute.glsl"
layout(local_size_x = 64) in;
void main() {
  uint chain = gl_GlobalInvocationID.x;
  if (chain >= params.chain_rows) return;
  vec3 v;
  if (!volley_at(chain, v)) return;
  float angle = 0.0;
  vec3 at, ahead;
  if (project(v, at) && project(v + volley_sums[chain].velocity.xyz, ahead)) {
    vec2 d = ahead.xy - at.xy;
    angle = atan(d.y, d.x) + 1.5707963267949;
  }
  uint team = chain_words[chain * kChainRowWords + 43u];
  uvec4 style = team == params.team ? params.styles[0] : params.styles[2];
  Mark m;
  m.head = 2u | (((style.z & 7u) | kMarkFilled) << 8) | (1u << 16);
  m.rgba = style.x;
  m.width = uintBitsToFloat(style.y);
  m.reach = 0.0;
  m.p = vec4(v, angle);
  m.q = vec4(0.0, 2.3333333, 1.0, 0.0);
  m.r = vec4(uintBitsToFloat(13u), uintBitsToFloat(3u), 1.0, 0.0);
  emit(m);
}
