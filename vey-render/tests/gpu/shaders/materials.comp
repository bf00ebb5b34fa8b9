#version 450
#extension GL_EXT_nonuniform_qualifier : require
#extension GL_GOOGLE_include_directive : require
// Reads the material binding as the mesh programs see it (set 0): either the centre of level 0 of
// every slot (slot = ~0), or the centre of every texel of one level of one slot; and the first
// material rows, field by field through the shared record, as words.
#include "shader-common/src/material.hpp"

layout(local_size_x = 64) in;
layout(set = 0, binding = 0) uniform texture2D textures[1024];
layout(set = 0, binding = 1) uniform sampler filtering;
layout(std430, set = 0, binding = 2) readonly buffer Rows { Material rows[]; };
layout(std140, set = 1, binding = 0) uniform Probe {
  uint slot;
  uint level;
  uint width;
  uint height;
  uint count;
  uint row_words;
};
layout(std430, set = 1, binding = 1) writeonly buffer Sampled { vec4 sampled[]; };
layout(std430, set = 1, binding = 2) writeonly buffer RowWords { uint copied[]; };

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i < row_words / 16u) {
    Material m = rows[i];
    uint at = i * 16u;
    copied[at + 0u] = floatBitsToUint(m.base_colour.x);
    copied[at + 1u] = floatBitsToUint(m.base_colour.y);
    copied[at + 2u] = floatBitsToUint(m.base_colour.z);
    copied[at + 3u] = floatBitsToUint(m.base_colour.w);
    copied[at + 4u] = floatBitsToUint(m.emissive.x);
    copied[at + 5u] = floatBitsToUint(m.emissive.y);
    copied[at + 6u] = floatBitsToUint(m.emissive.z);
    copied[at + 7u] = floatBitsToUint(m.roughness);
    copied[at + 8u] = floatBitsToUint(m.metallic);
    copied[at + 9u] = m.base_colour_texture;
    copied[at + 10u] = m.normal_texture;
    copied[at + 11u] = m.metallic_roughness_texture;
    copied[at + 12u] = m.emissive_texture;
    copied[at + 13u] = m.reserved_0;
    copied[at + 14u] = m.reserved_1;
    copied[at + 15u] = m.reserved_2;
  }
  if (i >= count) return;
  if (slot == 0xFFFFFFFFu) {
    sampled[i] = textureLod(sampler2D(textures[nonuniformEXT(i)], filtering), vec2(0.5), 0.0);
  } else {
    vec2 uv = (vec2(float(i % width), float(i / width)) + 0.5) / vec2(float(width), float(height));
    sampled[i] = textureLod(sampler2D(textures[slot], filtering), uv, float(level));
  }
}
