#version 460
// smoke: expand::shade_keys. One kept key a thread, dispatched from the shade dispatch: the key's
// puff rebuilt, lit once by its ring's own light and its tiles, and packed into its shade. A key
// whose puff does not come out gets an all-zero shade, which draws nothing.
#include "bindings.glsl"
layout(local_size_x = 64) in;
#include "lanes.glsl"
layout(std430, set = 1, binding = 2) readonly buffer Totals { uint totals[]; };
layout(std430, set = 1, binding = 3) readonly buffer Keys { uvec2 keys[]; };
layout(std430, set = 1, binding = 4) buffer Shades { uint shade_words[]; };  // 12 words a shade
layout(std140, set = 1, binding = 5) uniform FrameTable { vec4 frame_table[24]; };
layout(std430, set = 1, binding = 6) readonly buffer OwnLights { uint own_words[]; };
layout(std430, set = 1, binding = 7) readonly buffer Tiles { uint tile_words[]; };
#include "light_tiles.glsl"

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (uint(totals.length()) < 4u || i >= totals[2] + totals[3] || i >= uint(keys.length()) ||
      (i + 1u) * 12u > uint(shade_words.length())) {
    return;
  }
  uvec2 key = keys[i];
  SmokeFrame f = smoke_frame();
  SmokeShade shade;
  for (int w = 0; w < 12; ++w) shade.words[w] = 0u;
  SmokeLane l;
  SmokePuff p;
  if (build_lane(f, key.x, l) && smoke_puff(f, l, key.y, p)) {
    SmokeFrames frames;
    frames.count = sprite_u(3u);
    for (int k = 0; k < 16; ++k) frames.cells[k] = frame_table[k];
    for (int k = 0; k < 8; ++k) frames.entries[k] = frame_table[16 + k];
    vec3 e = unit_or_zero(-p.centre);
    float s = padded_size(p);
    SmokeLightSums sums = gather_light(p.centre, s, e, key.x / 32u, screen_of(p.centre), f);
    SmokeLit lit = resolve_light(sums, e, f.w[19], f.w[10]);
    shade = pack_shade(f, p, frames, lit, sky_and_sun(e, f));
  }
  for (int w = 0; w < 12; ++w) shade_words[i * 12u + uint(w)] = shade.words[w];
}
