// The light on a distant tier: the sun through the GGX model, the sky's ambient and, for the
// impostors, the view's large lights alone (the binned lights are not walked this far out).

// The large lights' summed irradiance at p.
vec3 large_lights(vec3 p, vec3 n) {
  vec3 sum = vec3(0.0);
  if (uint(light_counts.length()) < kCounterWords) return sum;
  uint count = min(large_light_count(light_counts[kCounterLarge]), uint(lights.length()));
  for (uint i = 0u; i < count; ++i) {
    Light l = lights[i];
    sum += light_contribution(p, n, vec3_of(l.first), vec3_of(l.second), l.radius, vec3_of(l.colour),
                              light_params.light_block[0].z, light_params.light_block[0].w);
  }
  return sum;
}

// Sun and sky on a surface at p (relative to the camera) of normal n; roughness at least 0.045.
vec3 sun_and_sky(vec3 p, vec3 n, vec3 base, float metallic, float roughness) {
  SkyHarmonics sh = SkyHarmonics(scene_light.sh[0], scene_light.sh[1], scene_light.sh[2], scene_light.sh[3],
                                 scene_light.sh[4], scene_light.sh[5], scene_light.sh[6], scene_light.sh[7],
                                 scene_light.sh[8]);
  vec3 e = sun_irradiance(scene_light.sun_radiance, scene_light.radius);
  float r = roughness > 0.045 ? roughness : 0.045;
  vec3 sun = sun_term(n, unit_or_zero(-p), scene_light.direction, e, base, metallic, roughness_a2(r));
  return sun + ambient_term(base, sh_irradiance(sh, n, sky.sky_brightness), 1.0);
}

// Discards the pixel unless the fade word keeps it.
// FIXME: a missile's burn (bit 16 of the fade word, bits 8–15 its level) lights it once the mesh
// shading shares that term.
void fade_or_discard(uint fade) {
  if (!lod_keep(fade, dither_index(uint(gl_FragCoord.x), uint(gl_FragCoord.y)), 1.0)) discard;
}
