#version 460
// smoke: expand::shade_keys. One kept key a thread, dispatched from the shade dispatch.
// FIXME: writes all-zero shades, which draw nothing, until the puffs are shaded.
#include "bindings.glsl"
layout(local_size_x = 64) in;
#include "lanes.glsl"
layout(std430, set = 1, binding = 2) readonly buffer Totals { uint totals[]; };
layout(std430, set = 1, binding = 3) readonly buffer Keys { uvec2 keys[]; };
layout(std430, set = 1, binding = 4) buffer Shades { uvec4 shades[]; };  // three uvec4 a shade
layout(std140, set = 1, binding = 5) uniform FrameTable { vec4 frame_table[24]; };
layout(std430, set = 1, binding = 6) readonly buffer OwnLights { uint own_words[]; };
layout(std430, set = 1, binding = 7) readonly buffer Tiles { uint tile_words[]; };

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (uint(totals.length()) < 4u || i >= totals[2] + totals[3] || (i + 1u) * 3u > uint(shades.length())) return;
  shades[i * 3u] = uvec4(0u);
  shades[i * 3u + 1u] = uvec4(0u);
  shades[i * 3u + 2u] = uvec4(0u);
}
