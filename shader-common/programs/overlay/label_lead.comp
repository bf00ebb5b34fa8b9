#version 460
// overlay: label_lead. Each label's leader (ping section): the lowest-numbered placed label of its
// kind near enough to join, or to stay with from last frame; itself when none. Chains so point
// downwards and end at a root that leads itself.
//
// A volley label first brings its hold timers up to date (how long it has been crowded by a label
// of its kind, and how long apart from every label of its last group, each capped at 10 s) from
// the same 3 × 3 cells. Its apart time is its own alone and is written in place; its crowded time
// is read by its neighbours' joins in this dispatch, so the new one waits in its pong entry until
// label_sum. A neighbour's new crowded time needs no second look: it is asked for only when the
// neighbour lies closer than the join distance, which makes the neighbour crowded by this label.
#include "compute.glsl"
#include "labels.glsl"
layout(local_size_x = 64) in;

const float kCrowdedBeforeJoining = 0.3;  // s, volleys
const float kApartBeforeLeaving = 1.0;    // s, volleys

float crowded_after(float before, bool crowded) { return crowded ? min(10.0, before + min(labels.dt, 0.1)) : 0.0; }

void main() {
  uint x = gl_GlobalInvocationID.x;
  if (!is_label(x)) return;
  bool volley = x >= labels.ship_labels;
  uint timers = labels.timers_at + 2u * x;
  uint leader = x;
  if (!volley && (labels.flags & 8u) != 0u) {
    leader = load_or_none(labels.pong_at + x);  // the UI's groups, as uploaded
  } else if (!placed(x)) {
    leader = kNone;
    if (volley) {
      store(labels.pong_at + x, floatBitsToUint(0.0));
      storef(timers + 1u, 0.0);
    }
  } else {
    vec2 p = rec_point(x);
    uint kind = rec(x, kRecKind);
    uint group = last_group(x);
    uvec2 c = cell_of(p);
    uint cx0 = max(c.x, 1u) - 1u, cx1 = min(c.x + 1u, labels.cells_x - 1u);
    uint cy0 = max(c.y, 1u) - 1u, cy1 = min(c.y + 1u, labels.cells_y - 1u);
    float crowded = 0.0, apart = 0.0;
    if (volley) {
      bool near = false, together = false;
      for (uint cy = cy0; cy <= cy1; ++cy) {
        uvec2 span = row_span(cx0, cx1, cy);
        for (uint s = span.x; s < span.y; ++s) {
          uint o = load_or_none(labels.sorted_at + s);
          if (o == x || !is_label(o)) continue;
          uint at = record_at(o);
          if (load(at + kRecState) == 0u || load(at + kRecKind) != kind) continue;
          float d = distance(p, vec2(uintBitsToFloat(load(at + kRecX)), uintBitsToFloat(load(at + kRecY))));
          near = near || d < labels.join_px;
          together = together || (group != kNone && group == load_or_none(o) && d < labels.hold_px);
        }
      }
      crowded = crowded_after(crowded_time(x), near);
      apart = together ? 0.0 : min(10.0, apart_time(x) + min(labels.dt, 0.1));
      store(labels.pong_at + x, floatBitsToUint(crowded));
      storef(timers + 1u, apart);
    }
    if (rec(x, kRecState) == 1u) {
      bool ready = !volley || crowded >= kCrowdedBeforeJoining;
      for (uint cy = cy0; cy <= cy1; ++cy) {
        uvec2 span = row_span(cx0, cx1, cy);
        for (uint s = span.x; s < span.y; ++s) {
          uint o = load_or_none(labels.sorted_at + s);
          if (o >= leader || !is_label(o)) continue;
          uint at = record_at(o);
          if (load(at + kRecState) != 1u || load(at + kRecKind) != kind) continue;
          float d = distance(p, vec2(uintBitsToFloat(load(at + kRecX)), uintBitsToFloat(load(at + kRecY))));
          bool join = d < labels.join_px && (!volley || (ready && crowded_after(crowded_time(o), true) >= kCrowdedBeforeJoining));
          bool stay = group != kNone && group == load_or_none(o) && d < labels.hold_px;
          if (join || stay) leader = o;
        }
      }
      uint g = group;
      if (volley && g != kNone && placed(g) && rec(g, kRecKind) == kind && last_group(g) == g &&
          apart < kApartBeforeLeaving && distance(p, rec_point(g)) < 3.0 * labels.hold_px) {
        leader = min(leader, g);
      }
    }
  }
  store(labels.ping_at + x, leader);
}
