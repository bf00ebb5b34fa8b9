// The lighting model over a ring's own light and the seats of the four tiles around a pixel,
// reading the own lights and tiles bound by the including program as `own_words` (12 words a
// light) and `tile_words` (200 words a tile).

SmokeLight own_light(uint ring, out uint id) {
  SmokeLight l;
  l.start = vec3(0.0);
  l.end = vec3(0.0);
  l.range = 0.0;
  l.colour = vec3(0.0);
  id = 0xFFFFFFFFu;
  uint o = ring * 12u;
  if (o + 12u > uint(own_words.length())) return l;
  id = own_words[o + 7u];
  l.start = uintBitsToFloat(uvec3(own_words[o], own_words[o + 1u], own_words[o + 2u]));
  l.range = uintBitsToFloat(own_words[o + 3u]);
  l.end = uintBitsToFloat(uvec3(own_words[o + 4u], own_words[o + 5u], own_words[o + 6u]));
  l.colour = uintBitsToFloat(uvec3(own_words[o + 8u], own_words[o + 9u], own_words[o + 10u]));
  return l;
}

float tile_f(uint i) { return uintBitsToFloat(tile_words[i]); }

// The light sums at p (relative to the eye) of padded size s seen along e, for the ring's own
// light and the seats and slice light of the four tiles around `pixel`.
SmokeLightSums gather_light(vec3 p, float s, vec3 e, uint ring, vec2 pixel, SmokeFrame f) {
  SmokeLightSums sums = no_smoke_light();
  float softening = light_f(10u);
  uint own_id;
  SmokeLight own = own_light(ring, own_id);
  if (own_id != 0xFFFFFFFFu) add_light(sums, p, s, e, own, 1.0, softening, f.w[19], f.w[31]);
  vec2 origin = vec2(light_f(6u), light_f(7u));
  vec2 size = max(vec2(view_f(32u), view_f(33u)), vec2(1.0));
  vec2 t = (pixel - origin) * vec2(64.0, 36.0) / size - 0.5;
  vec2 i = floor(t);
  vec2 fr = t - i;
  float distance = length3(p);
  float fade = f.w[26] > 0.0 ? 1.0 - smooth01((distance - f.w[26] / 2.0) / (f.w[26] / 2.0)) : 1.0;
  float z = distance > 16.0 ? clamp(1.25 * log2(distance / 16.0), 0.0, 15.0) : 0.0;
  uint z0 = uint(floor(z));
  uint z1 = min(z0 + 1u, 15u);
  uint full_others = floatBitsToUint(f.w[30]);
  for (uint corner = 0u; corner < 4u; ++corner) {
    ivec2 at = clamp(ivec2(i) + ivec2(corner & 1u, corner >> 1u), ivec2(0), ivec2(63, 35));
    float weight = ((corner & 1u) != 0u ? fr.x : 1.0 - fr.x) * ((corner & 2u) != 0u ? fr.y : 1.0 - fr.y);
    uint base = uint(at.y * 64 + at.x) * 200u;
    if (base + 200u > uint(tile_words.length()) || !(weight > 0.0)) continue;
    uint big = min(tile_words[base], 16u);
    uint others = min(tile_words[base + 1u], 16u - big);
    uint seated = big + others;
    for (uint k = 0u; k < seated; ++k) {
      uint seat = base + 8u + k * 8u;
      if (tile_words[seat + 7u] == own_id) continue;
      SmokeLight l;
      l.start = vec3(tile_f(seat), tile_f(seat + 1u), tile_f(seat + 2u));
      l.end = l.start;
      l.range = tile_f(seat + 3u);
      l.colour = vec3(tile_f(seat + 4u), tile_f(seat + 5u), tile_f(seat + 6u));
      float w = weight * (k + 1u == seated ? tile_f(base + 2u) : 1.0);
      bool full = k == 0u || (k >= big && k - big < full_others);
      if (!full) w *= fade;
      add_light(sums, p, s, e, l, w, softening, f.w[19], f.w[31]);
    }
    uint slices = base + 136u;
    vec3 v0 = vec3(tile_f(slices + z0 * 4u), tile_f(slices + z0 * 4u + 1u), tile_f(slices + z0 * 4u + 2u));
    vec3 v1 = vec3(tile_f(slices + z1 * 4u), tile_f(slices + z1 * 4u + 1u), tile_f(slices + z1 * 4u + 2u));
    sums.ambient = sums.ambient + (v0 + (v1 - v0) * (z - float(z0))) * weight;
  }
  return sums;
}
