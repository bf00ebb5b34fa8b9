#version 460
// overlay: label_lead. Each label's leader (ping section): the lowest-numbered placed label of its
// kind near enough to join, or to stay with from last frame; itself when none. Chains so point
// downwards and end at a root that leads itself.
#include "compute.glsl"
#include "labels.glsl"
layout(local_size_x = 64) in;

const float kCrowdedBeforeJoining = 0.3;  // s, volleys
const float kApartBeforeLeaving = 1.0;    // s, volleys

void main() {
  uint x = gl_GlobalInvocationID.x;
  if (!is_label(x)) return;
  bool volley = x >= labels.ship_labels;
  uint leader = x;
  if (!volley && (labels.flags & 8u) != 0u) {
    leader = load_or_none(labels.pong_at + x);  // the UI's groups, as uploaded
  } else if (!placed(x)) {
    leader = kNone;
  } else if (rec(x, kRecState) == 1u) {
    vec2 p = rec_point(x);
    uint kind = rec(x, kRecKind);
    uint group = last_group(x);
    uvec2 c = cell_of(p);
    bool ready = !volley || crowded_time(x) >= kCrowdedBeforeJoining;
    uint cx0 = max(c.x, 1u) - 1u, cx1 = min(c.x + 1u, labels.cells_x - 1u);
    for (uint cy = max(c.y, 1u) - 1u; cy <= min(c.y + 1u, labels.cells_y - 1u); ++cy) {
      uvec2 span = row_span(cx0, cx1, cy);
      for (uint s = span.x; s < span.y; ++s) {
        uint o = load_or_none(labels.sorted_at + s);
        if (o >= leader || !is_label(o)) continue;
        uint at = record_at(o);
        if (load(at + kRecState) != 1u || load(at + kRecKind) != kind) continue;
        float d = distance(p, vec2(uintBitsToFloat(load(at + kRecX)), uintBitsToFloat(load(at + kRecY))));
        bool join = d < labels.join_px && (!volley || (ready && crowded_time(o) >= kCrowdedBeforeJoining));
        bool stay = group != kNone && group == load_or_none(o) && d < labels.hold_px;
        if (join || stay) leader = o;
      }
    }
    uint g = group;
    if (volley && g != kNone && placed(g) && rec(g, kRecKind) == kind && last_group(g) == g &&
        apart_time(x) < kApartBeforeLeaving && distance(p, rec_point(g)) < 3.0 * labels.hold_px) {
      leader = min(leader, g);
    }
  }
  store(labels.ping_at + x, leader);
}
