#version 460
// post: bloom_up_fragment. One level up the bloom chain; the pipeline adds it onto the target.
#include "bindings.glsl"
layout(std140, set = 0, binding = 0) uniform BloomBlock { BloomParams params; };
layout(std430, set = 0, binding = 1) readonly buffer StateBlock { ExposureState state; };
layout(set = 1, binding = 0) uniform texture2D source_image;
layout(set = 1, binding = 1) uniform sampler post_sampler;
layout(location = 0) out vec4 colour;
void main() {
  vec2 p = window_position(params.source, gl_FragCoord.xy);
  // Each texture read costs a CPU rasteriser far more than the arithmetic that saves it.
  vec4 x = up_pairs(p.x);
  vec4 y = up_pairs(p.y);
  vec3 low_low = sample_level0(source_image, post_sampler, params.source, vec2(x.x, y.x));
  vec3 high_low = sample_level0(source_image, post_sampler, params.source, vec2(x.y, y.x));
  vec3 low_high = sample_level0(source_image, post_sampler, params.source, vec2(x.x, y.y));
  vec3 high_high = sample_level0(source_image, post_sampler, params.source, vec2(x.y, y.y));
  colour = vec4(up_pairs_mix(low_low, high_low, low_high, high_high, x, y), 1.0);
}
