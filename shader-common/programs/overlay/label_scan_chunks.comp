#version 460
// overlay: label_scan_chunks. One workgroup of 64 sorts the placed labels into their cells: the
// cells cut into 128 chunks of ceil(n ÷ 128), two chunks an invocation; the chunk sums scanned in
// shared memory and kept as exclusive prefixes in the chunk sums; every cell's start written to
// the starts and its end to the cursors (where one atomic cursor a label would leave them); then
// every placed label written to its slot, its cell's start plus the place label_bin gave it.
// One workgroup doing all of it costs less than the three dispatches and barriers it replaces.
#include "compute.glsl"
#include "labels.glsl"
layout(local_size_x = 64) in;

const uint kLanes = 64u;
shared uint scanned[2u * kLanes];

void main() {
  if (gl_WorkGroupID.x != 0u) return;
  uint lane = gl_LocalInvocationID.x;
  uint n = cell_count();
  uint chunk = (n + kChunks - 1u) / kChunks;
  // Chunks 2 × lane and 2 × lane + 1: each invocation's pair of chunks is one run of cells.
  uint first = min(n, 2u * lane * chunk), middle = min(n, (2u * lane + 1u) * chunk), last = min(n, (2u * lane + 2u) * chunk);
  uint low = 0u, high = 0u;
  for (uint cell = first; cell < middle; ++cell) low += load(labels.cell_counts_at + cell);
  for (uint cell = middle; cell < last; ++cell) high += load(labels.cell_counts_at + cell);

  // Inclusive scan of the 64 pair sums (Hillis–Steele, double-buffered in shared memory).
  uint in_at = 0u;
  scanned[lane] = low + high;
  barrier();
  for (uint stride = 1u; stride < kLanes; stride *= 2u) {
    uint sum = scanned[in_at + lane] + (lane >= stride ? scanned[in_at + lane - stride] : 0u);
    in_at = kLanes - in_at;
    scanned[in_at + lane] = sum;
    barrier();
  }
  uint start = scanned[in_at + lane] - (low + high);
  store(labels.chunk_sums_at + 2u * lane, start);
  store(labels.chunk_sums_at + 2u * lane + 1u, start + low);
  for (uint cell = first; cell < last; ++cell) {
    uint count = load(labels.cell_counts_at + cell);
    store(labels.cell_starts_at + cell, start);
    store(labels.cell_cursors_at + cell, start + count);
    start += count;
  }
  memoryBarrierBuffer();
  barrier();

  for (uint x = lane; x < labels.label_count; x += kLanes) {
    if (!placed(x)) continue;
    uint slot = load(labels.cell_starts_at + rec(x, kRecCell)) + load(labels.ping_at + x);
    if (slot < labels.capacity) store(labels.sorted_at + slot, x);
  }
}
