#version 460
// overlay: label_scan_write. 128 invocations: each walks its chunk from the chunk's prefix and
// writes every cell's first slot into both the starts and the cursors.
#include "compute.glsl"
#include "labels.glsl"
layout(local_size_x = 64) in;

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= kChunks) return;
  uint n = cell_count();
  uint chunk = (n + kChunks - 1u) / kChunks;
  uint start = load(labels.chunk_sums_at + i);
  for (uint cell = i * chunk; cell < min(n, (i + 1u) * chunk); ++cell) {
    store(labels.cell_starts_at + cell, start);
    store(labels.cell_cursors_at + cell, start);
    start += load(labels.cell_counts_at + cell);
  }
}
