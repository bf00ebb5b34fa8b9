#version 460
// post: bloom_down_fragment. One level down the bloom chain.
#include "bindings.glsl"
layout(std140, set = 0, binding = 0) uniform BloomBlock { BloomParams params; };
layout(std430, set = 0, binding = 1) readonly buffer StateBlock { ExposureState state; };
layout(set = 1, binding = 0) uniform texture2D source_image;
layout(set = 1, binding = 1) uniform sampler post_sampler;
layout(location = 0) out vec4 colour;
void main() {
  vec2 p = window_position(params.source, gl_FragCoord.xy);
  vec3 taps[13];
  for (int i = 0; i < 13; ++i) taps[i] = sample_level0(source_image, post_sampler, params.source, p + bloom_tap_offset(i));
  colour = vec4(down_mix(taps), 1.0);
}
