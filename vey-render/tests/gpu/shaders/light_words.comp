#version 450
// Copies the 176-byte scene light uniform word for word into `words_out`, so a test can read back
// a uniform buffer that the GPU can't copy from.
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer Out { uint words_out[]; };
layout(std140, set = 0, binding = 1) uniform Record { uvec4 words[11]; };

void main() {
  for (uint k = 0u; k < 11u * 4u; ++k) words_out[k] = words[k / 4u][k % 4u];
}
