#version 450
#extension GL_GOOGLE_include_directive : require
// Runs the cross-check kernels over a table of cases: kKernelInWords words in, kKernelOutWords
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
  for (int k = 0; k < kKernelInWords; ++k) a.w[k] = words_in[i * uint(kKernelInWords) + uint(k)];
  KernelOut r = run_kernel(a);
  for (int k = 0; k < kKernelOutWords; ++k) words_out[i * uint(kKernelOutWords) + uint(k)] = r.w[k];
}
