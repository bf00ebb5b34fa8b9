#version 460
// post: exposure_reduce. Turns the shared histogram into the view's adapted exposure, and clears
// the histogram for the next view.
#include "bindings.glsl"
layout(local_size_x = 256) in;
layout(std140, set = 0, binding = 0) uniform ExposureBlock { ExposureParams params; };
layout(std430, set = 0, binding = 1) buffer StateBlock { ExposureState state; };
// The sky pass's scene light: direction and angular radius, then the sun's radiance.
layout(std140, set = 0, binding = 2) uniform SceneLightBlock {
  vec4 sun_direction_radius;
  vec4 sun_radiance;
  vec4 ambient[9];
} light;
layout(std430, set = 1, binding = 3) buffer Histogram { uint histogram[256]; };
shared uint local_bins[256];
void main() {
  uint i = gl_LocalInvocationIndex;
  local_bins[i] = histogram[i];
  histogram[i] = 0u;
  barrier();
  if (i != 0u) return;
  uint bins[256];
  for (uint b = 0u; b < kExposureBins; ++b) bins[b] = local_bins[b];
  state = reduce_exposure(bins, params, light.sun_radiance.xyz, light.sun_direction_radius.w, state);
}
