#version 460
// overlay: label_scatter. A placed label takes the next slot of its cell; the order within a cell
// is free.
#include "compute.glsl"
#include "labels.glsl"
layout(local_size_x = 64) in;

void main() {
  uint x = gl_GlobalInvocationID.x;
  if (!placed(x)) return;
  uint cursor = labels.cell_cursors_at + rec(x, kRecCell);
  if (!in_arena(cursor)) return;
  uint slot = atomicAdd(words[cursor], 1u);
  if (slot < labels.capacity) store(labels.sorted_at + slot, x);
}
