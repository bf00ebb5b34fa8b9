#version 460
// overlay: label_scan_chunks. 128 invocations: the cells cut into 128 chunks, each chunk's label
// count summed into the chunk sums.
#include "compute.glsl"
#include "labels.glsl"
layout(local_size_x = 64) in;

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= kChunks) return;
  uint n = cell_count();
  uint chunk = (n + kChunks - 1u) / kChunks;
  uint sum = 0u;
  for (uint cell = i * chunk; cell < min(n, (i + 1u) * chunk); ++cell) sum += load(labels.cell_counts_at + cell);
  store(labels.chunk_sums_at + i, sum);
}
