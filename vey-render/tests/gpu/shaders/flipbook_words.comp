#version 450
// Reads a smoke flipbook's bind group as the sprite draws bind it (set 0 here): its frame table
// row for row, then each atlas's size and level count, so a test sees what reached the GPU.
layout(local_size_x = 1) in;
layout(std140, set = 0, binding = 0) uniform FrameTable { vec4 rows[24]; };
layout(set = 0, binding = 1) uniform texture2D density;
layout(set = 0, binding = 2) uniform texture2D normal_atlas;
layout(set = 0, binding = 3) uniform sampler atlas_sampler;
layout(std430, set = 1, binding = 0) writeonly buffer Out { vec4 out_rows[]; };

void main() {
  for (uint i = 0u; i < 24u; ++i) out_rows[i] = rows[i];
  out_rows[24] = vec4(vec2(textureSize(sampler2D(density, atlas_sampler), 0)),
                      float(textureQueryLevels(sampler2D(density, atlas_sampler))), 0.0);
  out_rows[25] = vec4(vec2(textureSize(sampler2D(normal_atlas, atlas_sampler), 0)),
                      float(textureQueryLevels(sampler2D(normal_atlas, atlas_sampler))), 0.0);
}
