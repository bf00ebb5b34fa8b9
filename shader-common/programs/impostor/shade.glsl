// The light on a distant tier.
// FIXME: all nine ambient coefficients, the GGX specular term and the lights pass's large lights
// once the mesh shading shares them; until then the sun's diffuse light and the constant ambient.
vec3 shade(vec3 albedo, vec3 n) {
  float facing = max(dot3(n, light.direction), 0.0);
  float s = sin(light.radius);
  vec3 sun = light.sun_radiance * (s * s) * facing;
  vec3 ambient = light.sh[0].rgb * 0.2820948;
  return albedo * (sun + ambient);
}

// Discards the pixel unless the fade word keeps it.
// FIXME: a missile's burn (bit 16 of the fade word, bits 8–15 its level) lights it once the mesh
// shading shares that term.
void fade_or_discard(uint fade) {
  if (!lod_keep(fade, dither_index(uint(gl_FragCoord.x), uint(gl_FragCoord.y)), 1.0)) discard;
}
