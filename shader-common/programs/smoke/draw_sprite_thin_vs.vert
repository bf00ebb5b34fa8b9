#version 460
// smoke: draw::sprite_thin_vs. Instance i draws shade i.
#include "bindings.glsl"
#include "sprite_records.glsl"
#include "sprite_vs.glsl"
void main() { sprite_vertex(uint(gl_InstanceIndex)); }
