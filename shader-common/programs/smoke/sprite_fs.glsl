// A puff's fragment: the flipbook's density in its cell for the shade's two frames, softened
// against the scene's depth, lit per puff and, for larger puffs, per pixel; premultiplied.
// `scene_depth_at(pixel)` and `full_pixel(pixel)` are the including program's.
layout(location = 0) in vec2 quad;
layout(location = 1) flat in uint shade;
layout(location = 0) out vec4 colour;

// The coordinates of quad point q in frame f's cell, rotated and mirrored; false outside the cell.
bool cell_coordinates(vec2 q, uint frame, vec2 rotation, bool mirror, out vec2 uv) {
  vec2 m = vec2(mirror ? -q.x : q.x, q.y);
  vec2 r = vec2(rotation.x * m.x - rotation.y * m.y, rotation.y * m.x + rotation.x * m.y);
  vec4 cell = frame_table[frame];
  uv = r * (cell.x * (1.0 - 1.0 / max(cell.w, 4.0)));
  bool inside = abs(uv.x) <= 1.0 && abs(uv.y) <= 1.0;
  uv = clamp(uv, vec2(-1.0), vec2(1.0));
  return inside;
}

vec2 atlas_at(uint frame, vec2 uv) {
  return vec2((float(frame % 4u) + 0.5 + 0.5 * uv.x) / 4.0, (float(frame / 4u) + 0.5 - 0.5 * uv.y) / 4.0);
}

float cell_ratio(uint frame) {
  vec4 cell = frame_table[frame];
  return cell.y / (max(cell.x, 0.001) * max(cell.x, 0.001));
}

void sprite_fragment(vec2 pixel) {
  uint word7 = shade_word(shade, 7u);
  uint small = word7 >> 21u;
  uint blend = (word7 >> 9u) & 2047u;
  float ratio = max(shade_stretch(shade), 0.0);
  float rho2 = (quad.x / (1.0 + ratio)) * (quad.x / (1.0 + ratio)) + quad.y * quad.y;
  if (rho2 >= 1.69) discard;
  float rho = sqrt(rho2);
  uint rot = shade_word(shade, 8u);
  vec2 rotation = vec2(snorm_of(rot & 0xFFFFu), snorm_of(rot >> 16u));
  bool mirror = (word7 & 256u) != 0u;
  float beta = float(shade_word(shade, 11u) & 0xFFFFu) / 65535.0;
  float delta = uintBitsToFloat(shade_word(shade, 6u));
  uint fa = word7 & 15u;
  uint fb = (word7 >> 4u) & 15u;

  vec2 uva;
  vec2 uvb;
  bool in_a = cell_coordinates(quad, fa, rotation, mirror, uva);
  bool in_b = cell_coordinates(quad, fb, rotation, mirror, uvb);
  float sa = in_a ? texture(sampler2D(density_atlas, flipbook_sampler), atlas_at(fa, uva)).x : 0.0;
  float sb = in_b ? texture(sampler2D(density_atlas, flipbook_sampler), atlas_at(fb, uvb)).x : 0.0;
  float ka = cell_ratio(fa);
  float kb = cell_ratio(fb);
  float density = sa * delta * (1.0 - beta) + (ka > 0.0 && kb > 0.0 ? sb * delta * (ka / kb) * beta : 0.0);
  if (rho > 1.0) density *= 1.0 - smooth01((rho - 1.0) / 0.3);

  float s = abs(shade_size(shade));
  vec3 centre = shade_centre(shade);
  float half_thickness = max(s * sqrt(max(1.0 - rho2, 0.0)), 0.1 * s);
  float front = (view_clip() * vec4(centre, 1.0)).w - half_thickness;
  float coverage = clamp((scene_depth_at(pixel) - front) / (2.0 * half_thickness), 0.0, 1.0);
  float optical = density * coverage;
  if (!(optical > 0.0)) discard;
  float opacity = 1.0 - exp(-optical);

  SmokeFrame f = smoke_frame();
  vec3 colour_a = rgb9e5_colour(shade_word(shade, 9u));
  vec3 colour_b = rgb9e5_colour(shade_word(shade, 10u));
  if (small == 2047u && blend == 0u) {
    colour = vec4((colour_a + colour_b) * f.w[7] * opacity, opacity);
    return;
  }
  vec3 t = shade_axis(shade);
  vec3 e = unit_or_zero(-centre);
  vec3 u = cross(e, t);
  vec2 nn = vec2(0.0);
  if (small != 2047u) {
    vec4 na = in_a ? texture(sampler2D(normal_atlas, flipbook_sampler), atlas_at(fa, uva)) : vec4(0.0);
    vec4 nb = in_b ? texture(sampler2D(normal_atlas, flipbook_sampler), atlas_at(fb, uvb)) : vec4(0.0);
    vec2 n2 = mix(vec2(na.x, -na.y), vec2(nb.x, -nb.y), beta);
    vec2 m = vec2(mirror ? -n2.x : n2.x, n2.y);
    nn = vec2(rotation.x * m.x - rotation.y * m.y, rotation.y * m.x + rotation.x * m.y);
  }
  float nx = nn.x / (1.0 + ratio);
  vec3 bent = nx * t + nn.y * u + sqrt(max(1.0 - nx * nx - nn.y * nn.y, 0.0)) * e;
  vec3 n = unit_or_zero(mix(bent, e, float(small) / 2047.0));
  uint dir_word = shade_word(shade, 11u) >> 16u;
  vec3 dir = dir_word == 0u ? vec3(0.0)
                            : octahedral_unit(vec2(float(dir_word & 255u), float(dir_word >> 8u)) / 255.0);
  vec3 local = soft_clip(colour_a * max((dot(n, dir) + f.w[19]) / (1.0 + f.w[19]), 0.0) + colour_b);
  if (blend > 0u) {
    vec3 at = centre + s * (quad.x * t + quad.y * u + sqrt(max(1.0 - rho2, 0.0)) * e);
    uint ring = shade < uint(keys.length()) ? keys[shade].x / 32u : 0xFFFFFFFFu;
    SmokeLightSums sums = gather_light(at, s, unit_or_zero(-at), ring, full_pixel(pixel), f);
    SmokeLit lit = resolve_light(sums, unit_or_zero(-at), f.w[19], f.w[10]);
    vec3 per_pixel = soft_clip(lit.a * max((dot(n, lit.direction) + f.w[19]) / (1.0 + f.w[19]), 0.0) + lit.b);
    local = local + (per_pixel - local) * (float(blend) / 2047.0);
  }
  colour = vec4((local + sky_and_sun(n, f)) * f.w[7] * opacity, opacity);
}
