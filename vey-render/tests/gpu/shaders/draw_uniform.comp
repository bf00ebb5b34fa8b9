#version 450
// Copies the 16-byte per-draw record that the dynamic offset selects to its draw's row of `rows`,
// plus the bias that binding 1 holds.
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer Rows { uint rows[]; };
layout(std430, set = 0, binding = 1) readonly buffer Bias { uint bias; };
layout(std140, set = 0, binding = 2) uniform Record { uvec4 words; };

void main() {
  for (uint k = 0u; k < 4u; ++k) rows[words.x * 12u + k] = words[k] + bias;
}
