#version 460
// overlay: label_lead. Each label's leader (ping section): the lowest-numbered placed label of its
// kind near enough to join, or to stay with from last frame; itself when none. Chains so point
// downwards and end at a root that leads itself. A volley label first brings its hold timers up
// to date from the same 3 × 3 cells: how long it has been crowded by a label of its kind, and how
// long apart from every label of its last group, each capped at 10 s.
//
// Invocation i lays out the placed label in slot i of the cell order, so that neighbouring
// invocations look through the same cells together; it also gives label i its leader when that
// label takes no part in the layout (none) or is a ship of the UI's held groups (the root the UI
// gave, pong section, unchanged).
//
// A volley's apart time is its own alone and is written in place; its crowded time is read by its
// neighbours' joins in this dispatch, so the new one waits in its pong entry until label_sum. A
// neighbour's new crowded time needs no second look: it is asked for only when the neighbour lies
// closer than the join distance, which makes the neighbour crowded by this label.
#include "compute.glsl"
#include "labels.glsl"
layout(local_size_x = 64) in;

const float kCrowdedBeforeJoining = 0.3;  // s, volleys
const float kApartBeforeLeaving = 1.0;    // s, volleys

float crowded_after(float before, bool crowded) { return crowded ? min(10.0, before + min(labels.dt, 0.1)) : 0.0; }
bool held_ship(uint x) { return x < labels.ship_labels && (labels.flags & 8u) != 0u; }

// The leaders no cell gives: labels out of the layout, and held ship groups.
void outside(uint x) {
  if (!is_label(x)) return;
  if (held_ship(x)) {
    store(labels.ping_at + x, load_or_none(labels.pong_at + x));
  } else if (!placed(x)) {
    if (x >= labels.ship_labels) {
      store(labels.pong_at + x, floatBitsToUint(0.0));
      storef(labels.timers_at + 2u * x + 1u, 0.0);
    }
    store(labels.ping_at + x, kNone);
  }
}

// Whether the arena holds the whole sorted section and every label's record, last group and hold
// timers: the window's reads then stay inside it, checked once here rather than at every read.
bool whole = false;
bool whole_arena() {
  uint a = labels.capacity;
  return a > 0u && in_arena(labels.sorted_at + a - 1u) && in_arena(labels.records_at + a * kRecordWords - 1u) &&
         in_arena(a - 1u) && in_arena(labels.timers_at + 2u * a - 1u);
}
uint peek(uint at) { return whole ? words[at] : load(at); }
uint peek_or_none(uint at) { return whole ? words[at] : load_or_none(at); }

void inside(uint x) {
  bool volley = x >= labels.ship_labels;
  vec2 p = rec_point(x);
  uint kind = rec(x, kRecKind);
  bool leads = rec(x, kRecState) == 1u;
  uint group = last_group(x);
  uvec2 c = cell_of(p);
  bool near = false, together = false;
  uint when_ready = x, when_waiting = x;  // the lowest joining or staying label; the lowest staying
  uint cx0 = max(c.x, 1u) - 1u, cx1 = min(c.x + 1u, labels.cells_x - 1u);
  // A ship has no timers, so it looks only at labels below its best so far, and not at all when it
  // leads itself.
  uint cy_end = volley || leads ? min(c.y + 1u, labels.cells_y - 1u) + 1u : 0u;
  for (uint cy = max(c.y, 1u) - 1u; cy < cy_end; ++cy) {
    uvec2 span = min(row_span(cx0, cx1, cy), uvec2(labels.capacity));
    for (uint s = span.x; s < span.y; ++s) {
      uint o = peek_or_none(labels.sorted_at + s);
      if (o == x || !is_label(o) || (!volley && o >= when_ready)) continue;
      uint at = record_at(o);
      if (peek(at + kRecKind) != kind) continue;  // most often the first miss: read first
      uint state = peek(at + kRecState);
      if (state == 0u) continue;
      float d = distance(p, vec2(uintBitsToFloat(peek(at + kRecX)), uintBitsToFloat(peek(at + kRecY))));
      bool stay = group != kNone && d < labels.hold_px && group == peek_or_none(o);
      near = near || d < labels.join_px;
      together = together || stay;
      if (!leads || o > x || state != 1u) continue;
      bool join = d < labels.join_px &&
                  (!volley || crowded_after(uintBitsToFloat(peek(labels.timers_at + 2u * o)), true) >= kCrowdedBeforeJoining);
      if (join || stay) when_ready = min(when_ready, o);
      if (stay) when_waiting = min(when_waiting, o);
    }
  }
  uint leader = x;
  if (volley) {
    uint timers = labels.timers_at + 2u * x;
    float crowded = crowded_after(crowded_time(x), near);
    float apart = together ? 0.0 : min(10.0, apart_time(x) + min(labels.dt, 0.1));
    store(labels.pong_at + x, floatBitsToUint(crowded));
    storef(timers + 1u, apart);
    if (leads) {
      leader = crowded >= kCrowdedBeforeJoining ? when_ready : when_waiting;
      uint g = group;
      if (g != kNone && placed(g) && rec(g, kRecKind) == kind && last_group(g) == g && apart < kApartBeforeLeaving &&
          distance(p, rec_point(g)) < 3.0 * labels.hold_px) {
        leader = min(leader, g);
      }
    }
  } else if (leads) {
    leader = when_ready;
  }
  store(labels.ping_at + x, leader);
}

void main() {
  uint i = gl_GlobalInvocationID.x;
  whole = whole_arena();
  outside(i);
  // Slots past the placed labels name no label: the cursor of the last cell ends the placed ones.
  uint placed_labels = load(labels.cell_cursors_at + cell_count() - 1u);
  if (i >= min(placed_labels, labels.capacity)) return;
  uint x = load_or_none(labels.sorted_at + i);
  if (placed(x) && !held_ship(x)) inside(x);
}
