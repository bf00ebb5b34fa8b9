// The four bind groups every overlay kernel uses: "overlay view" (0), "overlay scene" (1),
// "overlay cull" (2) and "overlay labels" (3).
#include "bindings.glsl"
OVERLAY_VIEW_BLOCK(0, 0)
OVERLAY_PARAMS_BLOCK(0, 1)
layout(std430, set = 0, binding = 5) buffer MarkRows { Mark marks[]; };
layout(std430, set = 0, binding = 6) buffer MarkLists { uint lists[]; };
layout(std430, set = 0, binding = 7) buffer MarkCounts { uint counts[]; };
layout(std430, set = 0, binding = 8) buffer DrawWords { uint draw_words[]; };
OVERLAY_LABEL_PARAMS_BLOCK(3, 0)
layout(std430, set = 3, binding = 1) buffer LabelWords { uint words[]; };

const uint kDrawRecordWords = 5u;

// Writes draw record `record` when it lies inside the buffer.
void write_draw(uint record, uint count, uint instances) {
  uint at = record * kDrawRecordWords;
  if (at + kDrawRecordWords > uint(draw_words.length())) return;
  draw_words[at] = count;
  draw_words[at + 1u] = instances;
  draw_words[at + 2u] = 0u;
  draw_words[at + 3u] = 0u;
  draw_words[at + 4u] = 0u;
}

uint word_or_zero(uint at) { return at < uint(words.length()) ? words[at] : 0u; }
