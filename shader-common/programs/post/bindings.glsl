// The shared records of the "post" programs. Each program declares the bind groups of its own
// pipeline layout: the compute kernels "exposure view" and "exposure", the bloom fragments "bloom
// view" and "bloom", the tone mapper "tonemap view" and "tonemap".
#extension GL_GOOGLE_include_directive : require
#include "shader-common/src/post.hpp"

vec3 sample_level0(texture2D image, sampler linear, SampleWindow window, vec2 position) {
  return textureLod(sampler2D(image, linear), window_uv(window, position), 0.0).rgb;
}
