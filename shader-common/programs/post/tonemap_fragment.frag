#version 460
// post: tonemap_fragment. The exposed scene and its bloom, tone mapped into the output.
layout(std430, set = 0, binding = 2) readonly buffer ToneTableBlock { float tone_tables[]; };
float tone_table(uint i) { return tone_tables[i]; }
#define VEY_TONE_TABLES
#include "bindings.glsl"
layout(std140, set = 0, binding = 0) uniform TonemapBlock { TonemapParams params; };
layout(std430, set = 0, binding = 1) readonly buffer StateBlock { ExposureState state; };
layout(set = 1, binding = 0) uniform texture2D scene_image;
layout(set = 1, binding = 1) uniform texture2D bloom_image;
layout(set = 1, binding = 2) uniform sampler post_sampler;
layout(location = 0) out vec4 colour;
void main() {
  vec3 c = sample_level0(scene_image, post_sampler, params.scene, window_position(params.scene, gl_FragCoord.xy));
  if (params.bloom_strength > 0.0) {
    vec3 bloom = sample_level0(bloom_image, post_sampler, params.bloom, window_position(params.bloom, gl_FragCoord.xy));
    c = c + params.bloom_strength * bloom;
  }
  c = c * state.exposure;
  vec3 mapped = tonemap_from_tables(c, params.tonemap, params.gt7);
  if (params.encode_srgb != 0u) mapped = srgb_encode_from_tables(mapped);
  colour = vec4(mapped, 1.0);
}
