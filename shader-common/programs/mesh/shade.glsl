layout(location = 0) in vec3 surface_position;
layout(location = 1) in vec3 surface_normal;
layout(location = 2) in vec2 surface_uv;
layout(location = 0) out vec4 colour;

// FIXME: the sun, sky ambient and clustered point lights, the near fade and the level-of-detail
// dither arrive with the mesh shading; until then a light at the eye shows the surfaces' form.
vec3 headlight(vec3 albedo) {
  vec3 n = surface_normal * (1.0 / sqrt(max(dot(surface_normal, surface_normal), 1e-20)));
  vec3 to_eye = -surface_position * (1.0 / sqrt(max(dot(surface_position, surface_position), 1e-20)));
  return albedo * (0.2 + 0.8 * abs(dot(n, to_eye)));
}

// The material's base colour, or white for an index past the rows.
vec3 material_albedo() {
  uint m = draw_uniform.material_index;
  if (m >= uint(materials.length())) return vec3(1.0);
  Material row = materials[m];
  uint slot = min(row.base_colour_texture, 1023u);
  vec4 texel = texture(sampler2D(material_textures[nonuniformEXT(slot)], material_sampler), surface_uv);
  return row.base_colour.rgb * texel.rgb;
}
