// What the label kernels share: the arena's sections as the label params place them, the label
// record (12 words) and the group record (11 words), each read and written only inside the arena.

const uint kNone = 0xFFFFFFFFu;
const uint kRecordWords = 12u;
const uint kGroupWords = 11u;
const uint kCellPx = 32u;
const uint kChunks = 128u;

// Record words.
const uint kRecX = 0u;
const uint kRecY = 1u;
const uint kRecDistance = 2u;
const uint kRecSize = 3u;
const uint kRecKind = 4u;
const uint kRecCount = 5u;
const uint kRecState = 6u;
const uint kRecCell = 7u;

uint arena_words() { return min(uint(words.length()), labels.total_words); }
bool in_arena(uint at) { return at < arena_words(); }
uint load(uint at) { return in_arena(at) ? words[at] : 0u; }
uint load_or_none(uint at) { return in_arena(at) ? words[at] : kNone; }
void store(uint at, uint value) {
  if (in_arena(at)) words[at] = value;
}
void storef(uint at, float value) { store(at, floatBitsToUint(value)); }
float loadf(uint at) { return uintBitsToFloat(load(at)); }

uint cell_count() { return labels.cells_x * labels.cells_y; }
bool is_label(uint x) { return x < labels.label_count && x < labels.capacity; }

uint record_at(uint x) { return labels.records_at + x * kRecordWords; }
uint rec(uint x, uint word) { return load(record_at(x) + word); }
float recf(uint x, uint word) { return uintBitsToFloat(rec(x, word)); }
vec2 rec_point(uint x) { return vec2(recf(x, kRecX), recf(x, kRecY)); }
bool placed(uint x) { return is_label(x) && rec(x, kRecState) != 0u; }

// The cell of a screen point, clamped into the grid.
uvec2 cell_of(vec2 p) {
  vec2 c = floor((p - labels.origin) / float(kCellPx));
  return uvec2(clamp(c, vec2(0.0), vec2(float(labels.cells_x) - 1.0, float(labels.cells_y) - 1.0)));
}

// Last frame's group of a label (kNone: none).
uint last_group(uint x) { return is_label(x) ? load_or_none(x) : kNone; }
bool shared_group(uint x, uint o) {
  uint g = last_group(x);
  return g != kNone && g == last_group(o);
}

float crowded_time(uint x) { return loadf(labels.timers_at + 2u * x); }
float apart_time(uint x) { return loadf(labels.timers_at + 2u * x + 1u); }

// The labels sorted into cell (cx, cy): [start, end) of the sorted section.
uvec2 cell_span(uint cx, uint cy) {
  uint cell = cy * labels.cells_x + cx;
  uint start = load(labels.cell_starts_at + cell);
  return uvec2(start, start + load(labels.cell_counts_at + cell));
}

// The labels sorted into cells cx0 … cx1 of row cy: the scan lays a row's cells out one after
// another, so they form one span [start of cx0, end of cx1).
uvec2 row_span(uint cx0, uint cx1, uint cy) {
  uint first = cy * labels.cells_x + cx0, last = cy * labels.cells_x + cx1;
  return uvec2(load(labels.cell_starts_at + first), load(labels.cell_starts_at + last) + load(labels.cell_counts_at + last));
}

// A label's final root: itself, another label, or none.
uint root_of(uint x) { return is_label(x) ? load_or_none(labels.pong_at + x) : kNone; }
uint members(uint root) { return load(labels.groups_at + root * kGroupWords); }
// 0 alone, 1 a member of another's group, 2 the root of a group.
uint mode_of(uint x) {
  uint r = root_of(x);
  if (r == kNone || !is_label(r) || root_of(r) != r || members(r) < 2u) return 0u;
  return r == x ? 2u : 1u;
}

// The centre of the group rooted at `root`: the mean of its members' screen points.
vec2 group_centre(uint root) {
  uint g = labels.groups_at + root * kGroupWords;
  return labels.origin + vec2(float(load(g + 1u)), float(load(g + 2u))) / (4.0 * float(max(load(g), 1u)));
}

// The class size of class row `c` (the default row's beyond the table). Needs compute.glsl.
float class_size_of(uint c) { return c < params.class_rows && c < uint(classes.length()) ? classes[c].size : 5.0; }

// The icons of a ship group: its non-empty class counters, the fullest first (the lowest on a
// tie), then the others in counter order; the number of icons.
uint group_icons(uint root, out uint icons[4]) {
  uint g = labels.groups_at + root * kGroupWords + 3u;
  uint main_counter = 0u;
  for (uint c = 1u; c < 4u; ++c) {
    if (load(g + c) > load(g + main_counter)) main_counter = c;
  }
  uint n = 0u;
  icons = uint[4](0u, 0u, 0u, 0u);
  if (load(g + main_counter) == 0u) return 0u;
  icons[n++] = main_counter;
  for (uint c = 0u; c < 4u; ++c) {
    if (c != main_counter && load(g + c) != 0u) icons[n++] = c;
  }
  return n;
}

// The x of each icon's centre from the group centre: the first at 0, each next 1.6 σ (previous)
// + 1.6 σ (next) − 2 px to the right; returns the last icon's right edge.
float icon_places(uint icons[4], uint n, out float xs[4]) {
  xs = float[4](0.0, 0.0, 0.0, 0.0);
  float right = 0.0;
  for (uint i = 0u; i < n; ++i) {
    float half_width = 1.6 * class_size_of(icons[i]);
    if (i > 0u) xs[i] = xs[i - 1u] + 1.6 * class_size_of(icons[i - 1u]) + half_width - 2.0;
    right = xs[i] + half_width;
  }
  return right;
}
