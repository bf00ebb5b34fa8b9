// The camera-facing quad of a shade: six vertices an instance, corners 0, 1, 2, 2, 1, 3, stretched
// along the shade's screen-plane axis. A shade of size 0 is collapsed (nothing is drawn).
layout(location = 0) out vec2 quad;
layout(location = 1) flat out uint shade;

void sprite_vertex(uint index) {
  shade = index;
  quad = vec2(0.0);
  gl_Position = vec4(0.0);
  float size = shade_size(index);
  if (size == 0.0 || (index + 1u) * 12u > uint(shade_words.length())) return;
  const uint corners[6] = uint[6](0u, 1u, 2u, 2u, 1u, 3u);
  uint c = corners[uint(gl_VertexIndex) % 6u];
  vec2 s = vec2((c & 1u) != 0u ? 1.0 : -1.0, (c & 2u) != 0u ? 1.0 : -1.0);
  float cell = min(frame_table[shade_frame(index, 0u)].x, frame_table[shade_frame(index, 1u)].x);
  float g = min(1.0 / max(cell, 0.05), 1.3);
  quad = vec2(s.x * g * (1.0 + shade_stretch(index)), s.y * g);
  vec3 centre = shade_centre(index);
  vec3 t = shade_axis(index);
  vec3 e = unit_or_zero(-centre);
  vec3 u = cross(e, t);
  vec3 at = centre + abs(size) * (quad.x * t + quad.y * u);
  gl_Position = view_clip() * vec4(at, 1.0);
}
