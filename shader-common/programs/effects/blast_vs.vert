#version 460
// effects: blast_vs. Instance i is blast ring row i: a camera-facing square over the blast's
// sphere while the ball or flash lives; another row puts its corners at the clip-space origin.
#define EFFECT_DRAW
#include "bindings.glsl"
#include "quads.glsl"
layout(location = 0) out vec3 blast_position;
layout(location = 1) flat out vec3 blast_centre;
layout(location = 2) flat out float blast_radius;
layout(location = 3) flat out vec3 blast_colour;
layout(location = 4) flat out uint blast_kind;
void main() {
  uint i = uint(gl_InstanceIndex);
  EffectParams e = load_effect_params();
  View v = load_view();
  BlastShape shape;
  shape.drawn = false;
  vec3 centre = vec3(0.0);
  uint kind = 0u;
  if (i < kBlastRingRows && i < uint(blasts.length()) && blasts[i].tick_word != 0u) {
    BlastEntry b = load_blast(i);
    kind = b.kind;
    shape = blast_shape(b.kind, seconds_since(v.tick, v.fraction, b.tick_word - 1u, b.tick_fraction), e);
    if (shape.drawn && !grid_relative(b.position, v.origin, centre)) shape.drawn = false;
  }
  blast_centre = centre;
  blast_radius = shape.radius;
  blast_colour = shape.colour;
  blast_kind = kind;
  if (!shape.drawn) {
    gl_Position = vec4(0.0);
    blast_position = vec3(0.0);
    return;
  }
  // The glow reaches its least pixels however small the blast, plus a pixel of soft edge.
  float p = view_pixel_size(v, length3(centre));
  float reach = max(shape.radius, effect_word(e, kLookBlastLeastPixels) * p) + p;
  blast_position = sphere_quad_corner(v, centre, reach, uint(gl_VertexIndex));
  gl_Position = sphere_quad_clip(v, centre, reach, uint(gl_VertexIndex));
}
