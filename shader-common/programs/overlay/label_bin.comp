#version 460
// overlay: label_bin. One invocation a label: where its mark stands on screen, whether it takes
// part in the layout (state 0 out, 1 placed, 2 placed and always its own root), its cell, and for
// a placed label its place among its cell's labels.
#include "compute.glsl"
#include "labels.glsl"
layout(local_size_x = 64) in;

void write_record(uint x, vec2 p, float distance, float size, uint kind, uint count, uint state, vec3 at, float radius) {
  uvec2 c = cell_of(p);
  uint cell = c.y * labels.cells_x + c.x;
  uint base = record_at(x);
  storef(base + kRecX, p.x);
  storef(base + kRecY, p.y);
  storef(base + kRecDistance, distance);
  storef(base + kRecSize, size);
  store(base + kRecKind, kind);
  store(base + kRecCount, count);
  store(base + kRecState, state);
  store(base + kRecCell, cell);
  storef(base + 8u, at.x);
  storef(base + 9u, at.y);
  storef(base + 10u, at.z);
  storef(base + 11u, radius);
  // A placed label's place in its cell, kept in the ping section until label_scan_chunks writes
  // it to its slot (label_lead then overwrites it with the leader).
  if (state != 0u && in_arena(labels.cell_counts_at + cell)) {
    store(labels.ping_at + x, atomicAdd(words[labels.cell_counts_at + cell], 1u));
  }
}

void ship_label(uint row) {
  vec3 s = vec3(0.0);
  float rho = 0.0;
  float size = 5.0;
  uint kind = 2u, class_number = 0u, state = 0u;
  vec3 screen = vec3(0.0);
  bool live = (row + 1u) * kShipRowWords <= uint(ship_words.length()) && ship_word(row, 23u) == 1u &&
              row < uint(poses.length()) && poses[row].position_scale.w > 0.0;
  if (live) {
    PoseRow pose = poses[row];
    uint k = ship_word(row, 7u);
    vec3 centre_offset = vec3(0.0);
    float radius = 0.0;
    if (k != 0u && k * kKindRowWords <= uint(kind_words.length())) {
      uint at = (k - 1u) * kKindRowWords;
      centre_offset = vec3(uintBitsToFloat(kind_words[at]), uintBitsToFloat(kind_words[at + 1u]),
                           uintBitsToFloat(kind_words[at + 2u]));
      radius = uintBitsToFloat(kind_words[at + 3u]);
    }
    s = pose.position_scale.xyz + quat_turn(pose.rotation, centre_offset * pose.position_scale.w);
    rho = radius * pose.position_scale.w;
    uint identity = ship_word(row, 27u);
    class_number = identity & 0xFFFFu;
    uint team = (identity >> 16) & 1u;
    int owner = int(identity >> 17);
    kind = owner == params.owner ? 0u : (team == params.team ? 1u : 2u);
    if (class_number < params.class_rows && class_number < uint(classes.length())) size = classes[class_number].size;
    uint decision = row * kDecisionWords < uint(decision_words.length()) ? decision_words[row * kDecisionWords] : 0u;
    if (decision != 0u && project(s, screen) && rho * pixel_factor(length(s)) < 14.0) state = owner == 0 ? 2u : 1u;
  }
  write_record(row, screen.xy, length(s), size, kind, class_number, state, s, rho);
}

void volley_label(uint x, uint chain) {
  vec3 at;
  vec3 screen = vec3(0.0);
  uint state = 0u, kind = 4u, count = 0u;
  if (volley_at(chain, at)) {
    kind = chain_words[chain * kChainRowWords + 43u] == params.team ? 3u : 4u;
    count = floatBitsToUint(volley_sums[chain].offset_count.w);
    vec2 grid_end = labels.origin + vec2(float(labels.cells_x), float(labels.cells_y)) * float(kCellPx);
    if (project(at, screen) && all(greaterThanEqual(screen.xy, labels.origin)) && all(lessThan(screen.xy, grid_end))) {
      state = 1u;
    }
  } else {
    at = vec3(0.0);
  }
  write_record(x, screen.xy, length(at), 0.0, kind, count, state, at, 0.0);
}

void main() {
  uint x = gl_GlobalInvocationID.x;
  if (!is_label(x)) return;
  if (x < labels.ship_labels) ship_label(x);
  else volley_label(x, x - labels.ship_labels);
}
