#version 460
// impostor: dot_fragment. A disc shaded as a small sphere in the kind's mean colour, dimmed when
// it is drawn larger than the object.
#include "bindings.glsl"
#include "shade.glsl"
layout(location = 0) in vec2 dot_disc;
layout(location = 1) flat in float dot_radius_px;
layout(location = 2) flat in vec3 dot_right;
layout(location = 3) flat in vec3 dot_up;
layout(location = 4) flat in vec3 dot_towards;
layout(location = 5) flat in float dot_size;
layout(location = 6) flat in uint dot_fade;
layout(location = 0) out vec4 colour;

void main() {
  float coverage = dot_coverage(dot_radius_px, length(dot_disc));
  if (coverage <= 0.0) discard;
  fade_or_discard(dot_fade);
  vec2 p = dot_disc / dot_radius_px;
  float z = sqrt(max(1.0 - dot(p, p), 0.0));
  vec3 n = unit_or_zero(dot_right * p.x + dot_up * p.y - dot_towards * z);
  // A rough, non-metallic sphere: the dot is too small to show a highlight.
  vec3 lit = sun_and_sky(dot_towards, n, quad.mean_colour, 0.0, 1.0);
  colour = vec4(lit * dot_brightness(dot_size), coverage);
}
