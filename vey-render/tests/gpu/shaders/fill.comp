#version 450
// Doubles each value and adds a constant: two dispatches in a row show whether the second saw the
// first one's writes.
layout(local_size_x = 64) in;
layout(std430, set = 0, binding = 0) buffer Values { uint values[]; };
layout(std140, set = 0, binding = 1) uniform Params { uint add; uint count; };

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= count) return;
  values[i] = values[i] * 2u + add;
}
