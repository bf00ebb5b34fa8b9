#version 460
// rounds: rounds_fs. The streak's capsule seen along the fragment's view ray: covered where the ray
// passes within the radius of the tail–head segment, softened over one pixel, and at the depth of
// the segment's point nearest the ray, so nearer geometry hides the part of a round behind it.
// Premultiplied: the colour is scaled by the alpha it blends with.
#include "bindings.glsl"
layout(location = 0) in vec3 round_position;
layout(location = 1) flat in vec3 round_head;
layout(location = 2) flat in vec3 round_tail;
layout(location = 3) flat in float round_radius;
layout(location = 4) flat in float round_brightness;
layout(location = 0) out vec4 colour;

void main() {
  vec3 ray = unit_or_zero(round_position);
  vec3 e = round_head - round_tail;
  // The point tail + u e nearest the ray minimises |q|² − (q · ray)², which is quadratic in u; a
  // segment along the ray (or of no length) takes its nearer end.
  float b = dot3(ray, e);
  float c = length_squared(e);
  float denominator = c - b * b;
  float u = dot3(round_tail, ray) <= dot3(round_head, ray) ? 0.0 : 1.0;
  if (denominator > 1e-6 * c) u = clamp((b * dot3(round_tail, ray) - dot3(e, round_tail)) / denominator, 0.0, 1.0);
  vec3 p = round_tail + e * u;
  float ahead = dot3(p, ray);
  if (!(ahead > 0.0)) discard;
  float d = length3(p - ray * ahead);
  float coverage = clamp((round_radius - d) / pixel_metres(length3(p)) + 0.5, 0.0, 1.0);
  float alpha = coverage * round_brightness;
  if (!(alpha > 0.0)) discard;
  colour = vec4(vec3(round_params.colour_r, round_params.colour_g, round_params.colour_b) * alpha, alpha);
  vec4 clip = camera.view_projection * vec4(p, 1.0);
  gl_FragDepth = clamp(clip.z / clip.w, 0.0, 1.0);
}
