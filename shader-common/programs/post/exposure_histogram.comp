#version 460
// post: exposure_histogram. Counts the scene's luminance, one sample per 4 × 4 pixels, into the
// shared histogram, through a workgroup histogram so the global atomics stay few.
#include "bindings.glsl"
layout(local_size_x = 16, local_size_y = 16) in;
layout(std140, set = 0, binding = 0) uniform ExposureBlock { ExposureParams params; };
layout(set = 1, binding = 0) uniform texture2D scene_image;
layout(set = 1, binding = 1) uniform texture2D glare_image;
layout(set = 1, binding = 2) uniform sampler post_sampler;
layout(std430, set = 1, binding = 3) buffer Histogram { uint histogram[256]; };
shared uint local_bins[256];
void main() {
  local_bins[gl_LocalInvocationIndex] = 0u;
  barrier();
  uvec2 p = gl_GlobalInvocationID.xy;
  if (p.x < params.histogram_width && p.y < params.histogram_height) {
    vec3 scene = sample_level0(scene_image, post_sampler, params.scene, window_position(params.scene, vec2(p)));
    vec3 glare = sample_level0(glare_image, post_sampler, params.glare, window_position(params.glare, vec2(p)));
    float l = histogram_luminance(scene, glare, params.glare_strength, params.glare_weight);
    atomicAdd(local_bins[exposure_bin(l)], 1u);
  }
  barrier();
  uint count = local_bins[gl_LocalInvocationIndex];
  if (count != 0u) atomicAdd(histogram[gl_LocalInvocationIndex], count);
}
