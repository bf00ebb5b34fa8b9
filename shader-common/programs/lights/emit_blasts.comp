#version 460
// lights: one light per blast-ring entry.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "emission.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= 8192u || i >= blasts.length()) return;
  emit(blast_light(i, load_blast(i), camera_origin(), load_effect_params(), load_light_params()));
}
