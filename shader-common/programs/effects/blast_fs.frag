#version 460
// effects: blast_fs. A ball glows with a core of the least pixels; a flash is a flat disc with a
// soft edge. Both are hidden behind the scene by the square's own depth.
#define EFFECT_DRAW
#extension GL_EXT_samplerless_texture_functions : require
#include "bindings.glsl"
layout(set = 2, binding = 8) uniform texture2D planar_depth_image;
layout(location = 0) in vec3 blast_position;
layout(location = 1) flat in vec3 blast_centre;
layout(location = 2) flat in float blast_radius;
layout(location = 3) flat in vec3 blast_colour;
layout(location = 4) flat in uint blast_kind;
layout(location = 0) out vec4 colour;
void main() {
  View v = load_view();
  float own = planar_depth(v.near, gl_FragCoord.z);
  float scene = texelFetch(planar_depth_image, ivec2(gl_FragCoord.xy), 0).r;
  if (own > scene + min(0.001 * own, 0.5)) discard;
  vec3 ray = unit_or_zero(blast_position);
  float rho = length3(blast_centre - ray * dot3(blast_centre, ray));
  float p = view_pixel_size(v, length3(blast_centre));
  float w = blast_weight(blast_kind, blast_radius, rho, p, load_effect_params());
  if (!(w > 0.0)) discard;
  colour = vec4(blast_colour * w, 0.0);
}
