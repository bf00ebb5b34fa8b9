#version 460
// missiles: upload_members. One invocation per member record (member slot, value): the value (the
// missile row + 1, 0 for none) goes to its slot of the member table; a slot beyond it is skipped.
layout(local_size_x = 64) in;
layout(std430, set = 0, binding = 0) readonly buffer Records { uint record_words[]; };
layout(std430, set = 0, binding = 1) buffer Table { uint table_words[]; };
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= uint(record_words.length()) / 2u) return;
  uint slot = record_words[i * 2u];
  if (slot >= uint(table_words.length())) return;
  table_words[slot] = record_words[i * 2u + 1u];
}
