// Groups 1 and 2 of the sprite draws: "sprite records" and "smoke flipbook", and the shade words'
// readers.
#extension GL_EXT_samplerless_texture_functions : require
layout(std430, set = 1, binding = 0) readonly buffer Shades { uint shade_words[]; };  // 12 words a shade
layout(std430, set = 1, binding = 1) readonly buffer Keys { uvec2 keys[]; };
layout(std430, set = 1, binding = 2) readonly buffer OwnLights { uint own_words[]; };
layout(std430, set = 1, binding = 3) readonly buffer Tiles { uint tile_words[]; };
layout(set = 1, binding = 4) uniform texture2D scene_depth;  // planar depth, or the half-depth ranges
layout(std430, set = 1, binding = 5) readonly buffer Totals { uint totals[]; };
layout(std140, set = 2, binding = 0) uniform FrameTable { vec4 frame_table[24]; };
layout(set = 2, binding = 1) uniform texture2D density_atlas;
layout(set = 2, binding = 2) uniform texture2D normal_atlas;
layout(set = 2, binding = 3) uniform sampler flipbook_sampler;

uint shade_word(uint shade, uint w) {
  uint i = shade * 12u + w;
  return i < uint(shade_words.length()) ? shade_words[i] : 0u;
}
vec3 shade_centre(uint shade) {
  return uintBitsToFloat(uvec3(shade_word(shade, 0u), shade_word(shade, 1u), shade_word(shade, 2u)));
}
float shade_size(uint shade) { return uintBitsToFloat(shade_word(shade, 3u)); }
vec3 shade_axis(uint shade) {
  uint w = shade_word(shade, 4u);
  return octahedral_unit(vec2(float(w & 0xFFFFu), float(w >> 16u)) / 65535.0);
}
float shade_stretch(uint shade) { return half_value(shade_word(shade, 5u) & 0xFFFFu); }
uint shade_frame(uint shade, uint which) { return (shade_word(shade, 7u) >> (4u * which)) & 15u; }
float snorm_of(uint h) { return max(float(int(h << 16u) >> 16) / 32767.0, -1.0); }
