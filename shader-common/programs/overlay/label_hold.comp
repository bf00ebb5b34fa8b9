#version 460
// overlay: label_hold. Volley labels only: how long each has been crowded by a label of its kind,
// and how long apart from every label of its last group, each capped at 10 s.
#include "compute.glsl"
#include "labels.glsl"
layout(local_size_x = 64) in;

void main() {
  uint x = gl_GlobalInvocationID.x;
  if (!is_label(x) || x < labels.ship_labels) return;
  uint timers = labels.timers_at + 2u * x;
  if (!placed(x)) {
    storef(timers, 0.0);
    storef(timers + 1u, 0.0);
    return;
  }
  vec2 p = rec_point(x);
  uint kind = rec(x, kRecKind);
  uvec2 c = cell_of(p);
  uint group = last_group(x);
  bool crowded = false, together = false;
  uint cx0 = max(c.x, 1u) - 1u, cx1 = min(c.x + 1u, labels.cells_x - 1u);
  for (uint cy = max(c.y, 1u) - 1u; cy <= min(c.y + 1u, labels.cells_y - 1u); ++cy) {
    uvec2 span = row_span(cx0, cx1, cy);
    for (uint s = span.x; s < span.y; ++s) {
      uint o = load_or_none(labels.sorted_at + s);
      if (o == x || !is_label(o)) continue;
      uint at = record_at(o);
      if (load(at + kRecState) == 0u || load(at + kRecKind) != kind) continue;
      float d = distance(p, vec2(uintBitsToFloat(load(at + kRecX)), uintBitsToFloat(load(at + kRecY))));
      crowded = crowded || d < labels.join_px;
      together = together || (group != kNone && group == load_or_none(o) && d < labels.hold_px);
    }
  }
  float step = min(labels.dt, 0.1);
  storef(timers, crowded ? min(10.0, crowded_time(x) + step) : 0.0);
  storef(timers + 1u, together ? 0.0 : min(10.0, apart_time(x) + step));
}
