#version 450
#extension GL_EXT_nonuniform_qualifier : require
// Reads the material binding as the mesh programs see it (set 0): either the centre of level 0 of
// every slot (slot = ~0), or the centre of every texel of one level of one slot; and the first
// words of the material rows.
layout(local_size_x = 64) in;
layout(set = 0, binding = 0) uniform texture2D textures[1024];
layout(set = 0, binding = 1) uniform sampler filtering;
layout(std430, set = 0, binding = 2) readonly buffer Rows { uint rows[]; };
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
  if (i < row_words) copied[i] = rows[i];
  if (i >= count) return;
  if (slot == 0xFFFFFFFFu) {
    sampled[i] = textureLod(sampler2D(textures[nonuniformEXT(i)], filtering), vec2(0.5), 0.0);
  } else {
    vec2 uv = (vec2(float(i % width), float(i / width)) + 0.5) / vec2(float(width), float(height));
    sampled[i] = textureLod(sampler2D(textures[slot], filtering), uv, float(level));
  }
}
