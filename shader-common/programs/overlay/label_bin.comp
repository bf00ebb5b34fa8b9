#version 460
// overlay: label_bin. One invocation a label: where its mark stands on screen, whether it takes
// part in the layout (state 0 out, 1 placed, 2 placed and always its own root), its cell, and for
// a placed label its place among its cell's labels.
//
// The workgroup that finishes last then sorts the placed labels into their cells, as a dispatch
// of its own after this one would: the cells cut into 128 chunks of ceil(n ÷ 128), two chunks an
// invocation; the chunk sums scanned in shared memory and kept as exclusive prefixes in the chunk
// sums; every cell's start written to the starts and its end to the cursors (where one atomic
// cursor a label would leave them); then every placed label written to its slot, its cell's start
// plus the place it was given here. Each workgroup counts itself finished in the box glyph counter
// (cleared before the pass, set back to 0 by the last workgroup for label_text), once its records
// are written, so the one that makes the count whole sees every record. On a CPU device each
// dispatch wakes every worker thread and waits for them all, which costs more than the scan.
#define LABEL_WORDS_ACCESS coherent
#include "compute.glsl"
#include "labels.glsl"
layout(local_size_x = 64) in;

const uint kLanes = 64u;
shared uint scanned[2u * kLanes];
shared bool finished_last_group;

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
  // A placed label's place in its cell, kept in the ping section until the last workgroup writes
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

// The workgroup that makes the finished count whole; without the counter in the arena only a lone
// workgroup knows it is last.
bool finished_last() {
  uint counter = labels.glyph_counters_at;
  if (!in_arena(counter)) return gl_NumWorkGroups.x == 1u;
  bool last = atomicAdd(words[counter], 1u) == gl_NumWorkGroups.x - 1u;
  if (last) words[counter] = 0u;
  return last;
}

void sort_into_cells(uint lane) {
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

void main() {
  uint x = gl_GlobalInvocationID.x;
  if (is_label(x)) {
    if (x < labels.ship_labels) ship_label(x);
    else volley_label(x, x - labels.ship_labels);
  }
  memoryBarrierBuffer();
  barrier();
  if (gl_LocalInvocationIndex == 0u) finished_last_group = finished_last();
  barrier();
  if (!finished_last_group) return;
  memoryBarrierBuffer();
  sort_into_cells(gl_LocalInvocationIndex);
}
