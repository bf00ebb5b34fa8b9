#version 450
#extension GL_GOOGLE_include_directive : require
// Runs the cross-check kernels over a table of cases: kernel_in_words words in, kernel_out_words
// words out per invocation.
#include "shader-common/tests/gpu/kernels.hpp"

layout(local_size_x = 64) in;
layout(std430, set = 0, binding = 0) readonly buffer In { uint words_in[]; };
layout(std430, set = 0, binding = 1) writeonly buffer Out { uint words_out[]; };
layout(push_constant) uniform Push { uint count; };

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= count) return;
  KernelIn a;
  for (int k = 0; k < kernel_in_words; ++k) a.w[k] = words_in[i * uint(kernel_in_words) + uint(k)];
  KernelOut r = run_kernel(a);
  for (int k = 0; k < kernel_out_words; ++k) words_out[i * uint(kernel_out_words) + uint(k)] = r.w[k];
}
