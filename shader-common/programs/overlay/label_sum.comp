#version 460
// overlay: label_sum. Each label's final root and group: its leader chain walked (at most 128
// links, as far as seven rounds of pointer jumping would reach) to a root that leads itself; a
// label out of the layout has none, one whose root is out of the layout is its own root; the
// others add themselves to their root's group record. The root goes to the pong section, where a
// volley's new crowded time waited since label_lead.
//
// Walking costs each label its chain's length, short where leaders are the lowest index near by;
// pointer jumping would cost seven dispatches whatever the chains.
#include "compute.glsl"
#include "labels.glsl"
layout(local_size_x = 64) in;

const uint kMostLinks = 128u;

void add(uint at, uint value) {
  if (in_arena(at)) atomicAdd(words[at], value);
}
void raise(uint at, uint value) {
  if (in_arena(at)) atomicMax(words[at], value);
}

// Label x's leader followed kMostLinks times: a leader that is not a label leads to none.
uint walked(uint x) {
  uint at = x;
  for (uint link = 0u; link < kMostLinks; ++link) {
    uint next = is_label(at) ? load_or_none(labels.ping_at + at) : kNone;
    if (next == at) break;  // a root leads itself from here on
    at = next;
    if (at == kNone) break;
  }
  return at;
}

void main() {
  uint x = gl_GlobalInvocationID.x;
  if (!is_label(x)) return;
  if (x >= labels.ship_labels) store(labels.timers_at + 2u * x, load(labels.pong_at + x));
  uint root = walked(x);
  if (!placed(x) || !is_label(root)) {
    store(labels.pong_at + x, kNone);
    store(x, kNone);
    return;
  }
  if (!placed(root)) root = x;
  store(labels.pong_at + x, root);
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
