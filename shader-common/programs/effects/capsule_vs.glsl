// What a capsule's vertex program hands its fragment program: the corner's eye-relative position
// and, flat, the capsule's ends. A capsule that draws nothing puts its corners at the clip-space
// origin, which covers no pixel.
layout(location = 0) out vec3 capsule_position;
layout(location = 1) flat out vec3 capsule_tail;
layout(location = 2) flat out vec3 capsule_head;
layout(location = 3) flat out vec2 capsule_radii;  // tail, head
layout(location = 4) flat out vec3 capsule_tail_colour;
layout(location = 5) flat out vec3 capsule_head_colour;

void emit_capsule(Capsule c, float least_pixels) {
  if (!c.drawn) {
    gl_Position = vec4(0.0);
    capsule_position = vec3(0.0);
    capsule_tail = vec3(0.0);
    capsule_head = vec3(0.0);
    capsule_radii = vec2(0.0);
    capsule_tail_colour = vec3(0.0);
    capsule_head_colour = vec3(0.0);
    return;
  }
  View v = load_view();
  vec3 corner = capsule_corner(v, c, least_pixels, uint(gl_VertexIndex));
  gl_Position = v.view_projection * vec4(corner, 1.0);
  capsule_position = corner;
  capsule_tail = c.tail;
  capsule_head = c.head;
  capsule_radii = vec2(c.tail_radius, c.head_radius);
  capsule_tail_colour = c.tail_colour;
  capsule_head_colour = c.head_colour;
}
