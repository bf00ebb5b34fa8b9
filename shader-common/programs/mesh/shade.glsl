// What the mesh fragment programs share: their inputs, the fades and the lighting of a surface.
layout(location = 0) in vec3 world_position;  // relative to the camera, metres
layout(location = 1) in vec3 world_normal;
layout(location = 2) in vec2 texture_uv;
layout(location = 3) flat in uint fade_word;
layout(location = 4) flat in uint near_word;

uint pixel_dither_index() { return dither_index(uint(gl_FragCoord.x), uint(gl_FragCoord.y)); }

// The near fade's coverage alpha of this fragment (1 without a near fade).
float surface_alpha(uint index) {
  return near_alpha(near_word, camera.fades.y, camera.fades.z, length3(world_position), index);
}

// The cap's coverage alpha.
float cap_coverage(uint index) { return cap_alpha(near_word, camera.fades.w, index); }

// Every texture sample and derivative is taken before a fragment may be discarded, so each
// fragment of a quad still takes part in them.
void discard_unless(bool keep) {
  if (!keep) discard;
}

Material material_row() {
  uint m = draw_uniform.material_index;
  if (m < uint(materials.length())) return materials[m];
  return default_material();
}

// Lavapipe's anisotropic filter divides by the gradients' lengths, so texture coordinates that do
// not change across the pixel (a mesh whose coordinates are all zero) would sample NaN, and the NaN
// would spread through bloom and exposure. A zero gradient becomes one far below any texel, which
// selects the finest level just as a zero gradient does.
vec2 sampling_gradient(vec2 d, vec2 instead) { return dot(d, d) > 0.0 ? d : instead; }
vec2 gradient_x(vec2 uv) { return sampling_gradient(dFdx(uv), vec2(1e-7, 0.0)); }
vec2 gradient_y(vec2 uv) { return sampling_gradient(dFdy(uv), vec2(0.0, 1e-7)); }

// The material, and so its texture slots, is the draw's own (its uniform's index): the slot is
// the same for every fragment of a draw, and lavapipe samples a slot marked non-uniform lane by
// lane, at several times the cost.
vec4 material_texel(uint slot) {
  return textureGrad(sampler2D(material_textures[texture_slot(slot)], material_sampler), texture_uv,
                     gradient_x(texture_uv), gradient_y(texture_uv));
}

vec3 one_light(uint i, vec3 p, vec3 n) {
  Light l = lights[i];
  return light_contribution(p, n, vec3_of(l.first), vec3_of(l.second), l.radius, vec3_of(l.colour),
                            light_params.light_block[0].z, light_params.light_block[0].w);
}

// The summed irradiance of the view's point lights at p: the large lights, which every pixel
// walks, then the lights of the pixel's depth bin and tile. A binned index among the large ones
// is skipped, so a large light lights a surface once whatever the bins hold.
vec3 point_lights(vec3 p, vec3 n) {
  vec3 sum = vec3(0.0);
  if (uint(light_counts.length()) < kCounterWords) return sum;
  uint count = uint(lights.length());
  uint large = large_light_count(light_counts[kCounterLarge]);
  for (uint i = 0u; i < large && i < count; ++i) sum += one_light(i, p, n);
  if (!binned_lights_present(light_counts[kCounterOther])) return sum;
  uint code = light_depth_code(light_view_depth(camera.view_projection, p));
  if (code >= uint(light_zbins.length())) return sum;
  LightZBin bin = light_zbins[code];
  if (zbin_empty(bin)) return sum;
  uint tile = light_tile(gl_FragCoord.x, gl_FragCoord.y, light_params.viewport_origin_x,
                         light_params.viewport_origin_y, camera.viewport.x, camera.viewport.y);
  for (uint m = zbin_mask_first(bin); m <= zbin_mask_last(bin); ++m) {
    uint at = light_mask_index(tile, m);
    if (at >= uint(light_masks.length())) break;
    uint bits = light_masks[at] & zbin_word_bits(bin, m);
    while (bits != 0u) {
      uint i = 32u * m + uint(findLSB(bits));
      bits &= bits - 1u;
      if (i >= large && i < count) sum += one_light(i, p, n);
    }
  }
  return sum;
}

SkyHarmonics sky_harmonics() {
  return SkyHarmonics(scene_light.sh[0], scene_light.sh[1], scene_light.sh[2], scene_light.sh[3], scene_light.sh[4],
                      scene_light.sh[5], scene_light.sh[6], scene_light.sh[7], scene_light.sh[8]);
}

// Sun, sky ambient, emission and point lights on a surface of normal n.
vec3 lit(vec3 p, vec3 n, vec3 base, float metallic, float roughness, float occlusion, vec3 emissive) {
  vec3 e = sun_irradiance(scene_light.sun_radiance, scene_light.radius);
  vec3 sun = sun_term(n, unit_or_zero(-p), scene_light.direction, e, base, metallic, roughness_a2(roughness));
  vec3 ambient = ambient_term(base, sh_irradiance(sky_harmonics(), n, sky.sky_brightness), occlusion);
  return ((sun + ambient) + emissive) + light_term(base, metallic, point_lights(p, n));
}

// The roughness after the sun disc's floor and the specular anti-aliasing of the unperturbed n.
float shading_roughness(float roughness, vec3 n) {
  float floor_r = sun_roughness_floor(scene_light.radius);
  float r = roughness > floor_r ? roughness : floor_r;
  return antialiased_roughness(r, dFdxFine(n), dFdyFine(n));
}
