#version 460
// overlay: label_sum. Each label's final root (pong section) and group: a label out of the layout
// has none, one whose root is out of the layout is its own root; the others add themselves to
// their root's group record.
#include "compute.glsl"
#include "labels.glsl"
layout(local_size_x = 64) in;

void add(uint at, uint value) {
  if (in_arena(at)) atomicAdd(words[at], value);
}
void raise(uint at, uint value) {
  if (in_arena(at)) atomicMax(words[at], value);
}

void main() {
  uint x = gl_GlobalInvocationID.x;
  if (!is_label(x)) return;
  uint root = load_or_none(labels.pong_at + x);
  if (!placed(x) || !is_label(root)) {
    store(labels.pong_at + x, kNone);
    store(x, kNone);
    return;
  }
  if (!placed(root)) {
    root = x;
    store(labels.pong_at + x, x);
  }
  // Quarter pixels from the grid's origin, clamped at 0.
  uvec2 q = uvec2(max((rec_point(x) - labels.origin) * 4.0, vec2(0.0)));
  uint g = labels.groups_at + root * kGroupWords;
  add(g, 1u);
  add(g + 1u, q.x);
  add(g + 2u, q.y);
  if (x < labels.ship_labels) add(g + 3u + min(rec(x, kRecCount), 3u), 1u);
  else add(g + 3u, rec(x, kRecCount));
  raise(g + 7u, 0xFFFFFFFFu - q.x);
  raise(g + 8u, 0xFFFFFFFFu - q.y);
  raise(g + 9u, q.x);
  raise(g + 10u, q.y);
  store(x, root);
}
