#version 460
// overlay: finish. The draw records of the frame: each mark list draws its marks (at most the
// capacity) as instances of 2^i quads; with labels on, the two glyph sections draw their quads.
#include "compute.glsl"
layout(local_size_x = 1) in;
void main() {
  for (uint i = 0u; i < 8u; ++i) {
    uint count = 1u + i < uint(counts.length()) ? counts[1u + i] : 0u;
    write_draw(i, 6u << i, min(params.mark_capacity, count));
  }
  if ((labels.flags & 1u) != 0u) {
    write_draw(8u, 6u, min(labels.box_quads, word_or_zero(labels.glyph_counters_at)));
    write_draw(9u, 6u, min(labels.text_quads, word_or_zero(labels.glyph_counters_at + 1u)));
  }
}
