// Camera-facing squares around spheres, for the blasts and the shields: the square at the
// sphere's centre that covers its silhouette; with the eye inside the sphere, the whole viewport.
// Corners 0, 1, 2, 2, 1, 3: bit 0 the step right, bit 1 the step up.
vec2 quad_signs(uint vertex) {
  uint k = vertex % 6u;
  uint corner = k < 3u ? k : (k == 5u ? 3u : 5u - k);
  return vec2((corner & 1u) != 0u ? 1.0 : -1.0, (corner & 2u) != 0u ? 1.0 : -1.0);
}

vec3 sphere_quad_corner(View v, vec3 centre, float radius, uint vertex) {
  vec2 s = quad_signs(vertex);
  float half_size = shield_half_size(radius, length3(centre));
  if (half_size < 0.0) {
    vec4 p = v.inverse * vec4(s, 0.5, 1.0);
    return p.xyz / p.w;
  }
  vec3 ray = unit_or_zero(centre);
  vec3 up = abs(ray.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
  vec3 right = unit_or_zero(cross3(ray, up));
  vec3 top = cross3(right, ray);
  return centre + (right * s.x + top * s.y) * half_size;
}

vec4 sphere_quad_clip(View v, vec3 centre, float radius, uint vertex) {
  if (shield_half_size(radius, length3(centre)) < 0.0) return vec4(quad_signs(vertex), 0.5, 1.0);
  return v.view_projection * vec4(sphere_quad_corner(v, centre, radius, vertex), 1.0);
}
