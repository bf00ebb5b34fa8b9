#version 450
// Toolchain check: a compute program whose arithmetic the CPU repeats bit for bit.
layout(local_size_x = 64) in;
layout(std430, set = 0, binding = 0) readonly buffer In { float inputs[]; };
layout(std430, set = 0, binding = 1) writeonly buffer Out { float outputs[]; };
layout(push_constant) uniform Push { uint count; };

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= count) return;
  precise float x = inputs[i];
  precise float y = x * x + 0.5 * x;
  outputs[i] = y;
}
