#version 450
// Copies a storage buffer's words into another, so that a table made without copy-source usage
// can be read back.
layout(local_size_x = 64) in;
layout(std430, set = 0, binding = 0) readonly buffer Source { uint source[]; };
layout(std430, set = 0, binding = 1) buffer Target { uint target[]; };

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= source.length() || i >= target.length()) return;
  target[i] = source[i];
}
