#version 460
// missiles: upload_missiles. One invocation per upload record (the row's 40 words, then the slot and three
// zero words): the row goes to its slot of the table; a slot beyond the table is skipped. Copied
// word by word, as the record and the row differ only by the slot.
layout(local_size_x = 64) in;
layout(std430, set = 0, binding = 0) readonly buffer Records { uint record_words[]; };
layout(std430, set = 0, binding = 1) buffer Table { uint table_words[]; };
const uint kRowWords = 40u;
const uint kRecordWords = 44u;
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= uint(record_words.length()) / kRecordWords) return;
  uint slot = record_words[i * kRecordWords + kRowWords];
  if (slot >= uint(table_words.length()) / kRowWords) return;
  for (uint w = 0u; w < kRowWords; ++w) table_words[slot * kRowWords + w] = record_words[i * kRecordWords + w];
}
