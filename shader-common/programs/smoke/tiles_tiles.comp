#version 460
// smoke: tiles::tiles. One workgroup of 32 lanes a tile: the lights that reach the depth slices
// holding smoke in the tile's 3 × 3 neighbourhood are rated by brightness over distance to that
// smoke, and the best are seated (big lights first), with the scale of each class's last seat.
// A tile without smoke nearby gets the empty record: no seat, scale 1.0. The lights left unseated
// (but engine lights, which light their own trails), and the faded part of the scaled last seat,
// are spread over the 16 depth slices: the light each one sheds along the tile's axis, within the
// occupied slices and its reach, summed per slice and read by the shading as ambient light.
//
// Written for lavapipe's compile time as well (it compiled this kernel longest of all on a first
// start, 38.6 s on two cores, now 12.3 s: `KernelCompile` in bench/vey-render/compile_bench.cpp):
// few copies of the slice integrals (`add_to_slices` is inlined in two places), the lane-0 loops
// over the 32 lanes kept rolled, the lanes' sums moved as vec4 and the cone's runs outside the
// struct that each function takes by value. Each step kept the kernel's output bit for bit.
// FIXME: of the 12 s left, cutting parts away put 2-3 s each on the lane-0 slice sums and on its
// ordered add loop; untried: fewer copies of `rate` (three), the lanes' insertion sort without
// private arrays indexed by a variable. Tried without gain: that sort in place in shared memory,
// one insertion loop for both of its cases, `heads` in shared memory.
// FIXME: no benchmark runs this kernel with lights (`SmokeKernels` lists none, so every tile
// takes the early return): the run time of the rolled lane-0 loops (the ordered add loop makes
// 521 steps a tile, as many as the nested loops it replaced at most) is unmeasured.
#extension GL_EXT_control_flow_attributes : require
#include "bindings.glsl"
layout(local_size_x = 32) in;
layout(std430, set = 1, binding = 0) readonly buffer Occupancy { uint occupancy[]; };
layout(std430, set = 1, binding = 1) readonly buffer LightCounts { uint light_counts[]; };
layout(std430, set = 1, binding = 2) readonly buffer Lights { uint list_words[]; };  // 12 words a light
layout(std430, set = 1, binding = 3) readonly buffer LightMasks { uint light_masks[]; };  // 64 words a tile
layout(std430, set = 1, binding = 4) buffer Tiles { uint tile_words[]; };  // 200 words a tile

const uint kKept = 16u;
shared float kept_rating[32 * 16];
shared uint kept_light[32 * 16];
shared float lane_out[32];
// Each lane's slice sums of the lights it let go, RGB by slice: 48 floats a lane as 12 vec4, so
// that they are moved four at a time (as single floats, lane 0's 1,536 loads were a good part of
// the kernel's compile time).
shared vec4 lane_sums[32 * 12];

// FIXME: for k from 1 this is kSumEnd[k] (below), worked out again with exp2 at run time for the
// cone's runs and the distant test; whether lavapipe's exp2 gives the table's bits there, so that
// the runs would stay the same read from it, is not checked yet.
float slice_start(uint k) { return k == 0u ? 0.0 : 16.0 * exp2(0.8 * float(k)); }

struct Cone {
  vec3 axis;
  float t;  // tangent of a tile's half-diagonal
  uint mask;
  // The occupied runs of slices as depth intervals along the axis (a run after the first starts
  // a little before its first slice, as the cone widens); the last may be unbounded.
  uint runs;
};
// The cone's runs, [run_lo, run_hi] each, outside `Cone`: inside it, each of the places a cone is
// passed to by value copied both arrays.
float run_lo[8];
float run_hi[8];

// Depth at which slice k's sum interval ends: 16 m for the first, then the start of slice k;
// 16 · 2^(0.8 k) as float holds it (exp2f's value, as the compiler folds it), a table so that no
// loop, rolled or not, evaluates exp2 at run time.
const float kSumEnd[16] = float[16](16.0, 27.8576183, 48.5029297, 84.4485092, 147.033401, 256.0, 445.721954,
                                    776.046814, 1351.17615, 2352.53467, 4096.0, 7131.55127, 12416.7529,
                                    21618.8262, 37640.543, 65536.0);

vec3 light_vec(uint light, uint word) {
  uint o = light * 12u + word;
  return uintBitsToFloat(uvec3(list_words[o], list_words[o + 1u], list_words[o + 2u]));
}

// A segment light counts as its point nearest to the axis line.
vec3 nearest_to_axis(Cone cone, vec3 a, vec3 b) {
  vec3 ab = b - a;
  float l2 = dot(ab, ab);
  if (!(l2 > 0.0)) return a;
  float along = dot(ab, cone.axis);
  float denominator = l2 - along * along;
  float s = denominator > 1e-9 ? (dot(a, cone.axis) * along - dot(a, ab)) / denominator : 0.0;
  return a + ab * clamp(s, 0.0, 1.0);
}

// A light's rating for the cone's occupied slices; 0 when it cannot reach them.
float rate(Cone cone, uint light) {
  if ((light + 1u) * 12u > uint(list_words.length())) return 0.0;
  vec3 a = light_vec(light, 0u);
  vec3 b = light_vec(light, 4u);
  float range = uintBitsToFloat(list_words[light * 12u + 3u]);
  vec3 colour = light_vec(light, 8u);
  if (!(range > 0.0)) return 0.0;
  vec3 x = nearest_to_axis(cone, a, b);
  float h = dot(x, cone.axis);
  float best_axis = 3.4e38;
  float best_surface = 3.4e38;
  for (uint run = 0u; run < cone.runs; ++run) {
    float lo = max(run_lo[run], h - range);
    float hi = run_hi[run];
    hi = min(hi, h + range);
    if (lo > hi) continue;
    float z = clamp(h, lo, hi);
    float d_axis = length(x - z * cone.axis);
    best_axis = min(best_axis, d_axis);
    best_surface = min(best_surface, max(d_axis - 3.0 * cone.t * hi, 0.0));
  }
  if (!(best_surface < range)) return 0.0;
  return max(colour.x, max(colour.y, colour.z)) / (best_axis * best_axis + light_f(10u));
}

// ∫ (1 − s²)² / (s + e) du with s = u² + c: the light's falloff over distance² + softening along
// the axis, in units of its range (u the axis offset from the light's foot, c its squared
// distance from the axis, e the softening), split as a polynomial in s plus a remainder over s + e.
float falloff_integral(float u, float c, float e) {
  float u2 = u * u;
  float u3 = u2 * u;
  float u5 = u3 * u2;
  float u7 = u5 * u2;
  float s3 = u7 / 7.0 + 0.6 * c * u5 + c * c * u3 + c * c * c * u;
  float s2 = u5 / 5.0 + (2.0 / 3.0) * c * u3 + c * c * u;
  float s1 = u3 / 3.0 + c * u;
  float g = max(c + e, 1e-12);
  float rest = (1.0 - e * e) * (1.0 - e * e);
  return s3 - e * s2 + (e * e - 2.0) * s1 + (2.0 * e - e * e * e) * u + rest * atan(u / sqrt(g)) / sqrt(g);
}

bool engine_light(uint id) { return (id & 0xF0000000u) == 0x10000000u; }

// Adds `weight` of a light to the slice sums: per slice interval (the first from the eye to 16 m,
// slice j's from the start of slice j − 1 to its own), the light's falloff integrated over the
// part of it within the occupied runs and within the light's reach.
void add_to_slices(inout vec3 sums[16], Cone cone, uint light, float weight) {
  if (!(weight > 0.0) || (light + 1u) * 12u > uint(list_words.length())) return;
  vec3 x = nearest_to_axis(cone, light_vec(light, 0u), light_vec(light, 4u));
  float range = uintBitsToFloat(list_words[light * 12u + 3u]);
  vec3 colour = light_vec(light, 8u) * weight;
  float h = dot(x, cone.axis);
  float across = max(dot(x, x) - h * h, 0.0);
  if (!(range > 0.0) || !(across < range * range)) return;
  float reach = sqrt(range * range - across);
  float softening = light_f(10u) + 2.0 * max(sprite_f(33u), 0.0) * cone.t * cone.t * max(h, 0.0) * max(h, 0.0);
  float c = across / (range * range);
  float e = softening / (range * range);
  float from = 0.0;
  for (uint run = 0u; run < cone.runs; ++run) {
    float lo = max(max(run_lo[run], from), h - reach);
    float hi = min(run_hi[run], h + reach);
    from = run_hi[run];
    if (!(hi > lo)) continue;
    float start = 0.0;  // where slice j's sum interval begins: the end of the one before
    for (uint j = 0u; j < 16u; ++j) {
      float a = max(lo, start);
      float b = min(hi, kSumEnd[j]);
      start = kSumEnd[j];
      if (!(b > a)) continue;
      float part = (falloff_integral((b - h) / range, c, e) - falloff_integral((a - h) / range, c, e)) / range;
      if (part > 0.0) sums[j] += colour * part;
    }
  }
}

bool better(float ra, uint ia, float rb, uint ib) { return ra > rb || (ra == rb && ia < ib); }

uint light_id(uint light) { return list_words[light * 12u + 7u]; }

void write_empty(uint base) {
  for (uint w = gl_LocalInvocationID.x; w < 200u; w += 32u) tile_words[base + w] = w == 2u ? floatBitsToUint(1.0) : 0u;
}

void main() {
  uint tile = gl_WorkGroupID.x;
  uint lane = gl_LocalInvocationID.x;
  uint base = tile * 200u;
  if (tile >= 2304u || base + 200u > uint(tile_words.length()) || uint(occupancy.length()) < 2305u) return;
  int tx = int(tile % 64u);
  int ty = int(tile / 64u);
  uint mask = 0u;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      ivec2 at = clamp(ivec2(tx + dx, ty + dy), ivec2(0), ivec2(63, 35));
      mask |= occupancy[uint(at.y * 64 + at.x)];
    }
  }
  mask &= occupancy[2304] & 0xFFFFu;
  if (mask == 0u) {
    write_empty(base);
    return;
  }

  Cone cone;
  vec4 far_point = view_clip_inverse() * vec4((float(tx) + 0.5) / 32.0 - 1.0, 1.0 - (float(ty) + 0.5) / 18.0, 0.5, 1.0);
  cone.axis = normalize(far_point.xyz / far_point.w);
  mat4 clip = view_clip();
  float f = length(vec3(clip[0][1], clip[1][1], clip[2][1]));
  float aspect = view_f(32u) / max(view_f(33u), 1.0);
  cone.t = sqrt((aspect / (64.0 * f)) * (aspect / (64.0 * f)) + (1.0 / (36.0 * f)) * (1.0 / (36.0 * f)));
  cone.mask = mask;
  cone.runs = 0u;
  for (uint k = 0u; k < 16u;) {
    if ((mask & (1u << k)) == 0u) {
      ++k;
      continue;
    }
    uint k0 = k;
    while (k < 16u && (mask & (1u << k)) != 0u) ++k;
    run_lo[cone.runs] = k0 == 0u ? 0.0 : slice_start(k0) / sqrt(1.0 + 9.0 * cone.t * cone.t);
    run_hi[cone.runs] = k == 16u ? 3.4e38 : slice_start(k);
    ++cone.runs;
  }

  // Words 26, 27, 28 and 30 of the scaled smoke block (sprite params words 34 on).
  uint big_most = min(sprite_u(35u), 16u);
  uint other_most = min(16u - big_most, sprite_u(36u));
  uint nearest = findLSB(mask);
  float distant_from = sprite_f(34u);
  bool distant = distant_from > 0.0 && slice_start(nearest) >= distant_from;
  if (distant) {
    big_most = min(big_most, 1u);
    other_most = min(other_most, sprite_u(38u));
  }
  uint counts_ok = uint(light_counts.length()) >= 8u ? 1u : 0u;
  uint big_count = counts_ok != 0u ? min(light_counts[6], 8u) : 0u;
  uint listed = counts_ok != 0u ? min(big_count + min(light_counts[7], 2048u), uint(list_words.length()) / 12u) : 0u;

  // Without a light in the list no seat can be filled: the header alone, written by one lane.
  if (big_count == 0u && listed == 0u) {
    if (lane == 0u) {
      tile_words[base] = 0u;
      tile_words[base + 1u] = 0u;
      tile_words[base + 2u] = floatBitsToUint(1.0);
      tile_words[base + 3u] = distant ? 1u : 0u;
    }
    for (uint w = 4u + lane; w < 200u; w += 32u) tile_words[base + w] = 0u;
    return;
  }

  // The other lights of the tile's mask, two mask words a lane, each lane keeping its best.
  float ratings[16];
  uint lights[16];
  uint held = 0u;
  float out_best = 0.0;
  vec3 sums[16];
  for (uint j = 0u; j < 16u; ++j) sums[j] = vec3(0.0);
  for (uint w = lane * 2u; w < lane * 2u + 2u; ++w) {
    uint index = tile * 64u + w;
    uint bits = index < uint(light_masks.length()) ? light_masks[index] : 0u;
    while (bits != 0u) {
      uint bit = findLSB(bits);
      bits &= bits - 1u;
      uint light = w * 32u + bit;
      if (light < big_count || light >= listed) continue;
      float r = rate(cone, light);
      if (!(r > 0.0)) continue;
      uint id = light_id(light);
      // The light this one pushes out to the slices, if any: one place that adds, so that
      // `add_to_slices` is inlined once here.
      uint spill = 0xFFFFFFFFu;
      if (held < other_most) {
        uint i = held++;
        while (i > 0u && better(r, id, ratings[i - 1u], light_id(lights[i - 1u]))) {
          ratings[i] = ratings[i - 1u];
          lights[i] = lights[i - 1u];
          --i;
        }
        ratings[i] = r;
        lights[i] = light;
      } else if (held > 0u && better(r, id, ratings[held - 1u], light_id(lights[held - 1u]))) {
        out_best = max(out_best, ratings[held - 1u]);
        if (!engine_light(light_id(lights[held - 1u]))) spill = lights[held - 1u];
        uint i = held - 1u;
        while (i > 0u && better(r, id, ratings[i - 1u], light_id(lights[i - 1u]))) {
          ratings[i] = ratings[i - 1u];
          lights[i] = lights[i - 1u];
          --i;
        }
        ratings[i] = r;
        lights[i] = light;
      } else {
        out_best = max(out_best, r);
        if (!engine_light(id)) spill = light;
      }
      if (spill != 0xFFFFFFFFu) add_to_slices(sums, cone, spill, 1.0);
    }
  }
  for (uint i = 0u; i < kKept; ++i) {
    kept_rating[lane * kKept + i] = i < held ? ratings[i] : -1.0;
    kept_light[lane * kKept + i] = i < held ? lights[i] : 0xFFFFFFFFu;
  }
  lane_out[lane] = out_best;
  for (uint q = 0u; q < 12u; ++q) {
    uint f = 4u * q;
    lane_sums[lane * 12u + q] = vec4(sums[f / 3u][f % 3u], sums[(f + 1u) / 3u][(f + 1u) % 3u],
                                     sums[(f + 2u) / 3u][(f + 2u) % 3u], sums[(f + 3u) / 3u][(f + 3u) % 3u]);
  }
  barrier();
  if (lane != 0u) return;

  // Lane 0 merges: the big lights from the head of the list, then the best of the lanes' others.
  uint seats = 0u;
  uint big_seated = 0u;
  float big_last = 0.0;
  float big_out = 0.0;
  uint big_pick = 0xFFFFFFFFu;
  for (uint s = 0u; s < big_most; ++s) {
    float best = 0.0;
    uint pick = 0xFFFFFFFFu;
    for (uint light = 0u; light < big_count; ++light) {
      bool taken = false;
      for (uint j = 0u; j < big_seated; ++j) taken = taken || tile_words[base + 8u + j * 8u + 7u] == light_id(light);
      float r = taken ? 0.0 : rate(cone, light);
      if (r > 0.0 && (pick == 0xFFFFFFFFu || better(r, light_id(light), best, light_id(pick)))) {
        best = r;
        pick = light;
      }
    }
    if (pick == 0xFFFFFFFFu) break;
    uint seat = base + 8u + seats * 8u;
    vec3 at = light_vec(pick, 0u);
    vec3 colour = light_vec(pick, 8u);
    tile_words[seat] = floatBitsToUint(at.x);
    tile_words[seat + 1u] = floatBitsToUint(at.y);
    tile_words[seat + 2u] = floatBitsToUint(at.z);
    tile_words[seat + 3u] = list_words[pick * 12u + 3u];
    tile_words[seat + 4u] = floatBitsToUint(colour.x);
    tile_words[seat + 5u] = floatBitsToUint(colour.y);
    tile_words[seat + 6u] = floatBitsToUint(colour.z);
    tile_words[seat + 7u] = light_id(pick);
    big_last = best;
    big_pick = pick;
    ++seats;
    ++big_seated;
  }
  // The slice sums of the whole workgroup, which the big lights left unseated join.
  // Each slice adds the lanes' sums in lane order; the lane loop is kept rolled (unrolled, its
  // 1,536 loads took seconds to compile).
  vec3 slices[16];
  for (uint j = 0u; j < 16u; ++j) slices[j] = vec3(0.0);
  [[dont_unroll]] for (uint l = 0u; l < 32u; ++l) {
    vec4 w[12];
    for (uint q = 0u; q < 12u; ++q) w[q] = lane_sums[l * 12u + q];
    for (uint j = 0u; j < 16u; ++j) {
      slices[j] += vec3(w[(3u * j) / 4u][(3u * j) % 4u], w[(3u * j + 1u) / 4u][(3u * j + 1u) % 4u],
                        w[(3u * j + 2u) / 4u][(3u * j + 2u) % 4u]);
    }
  }
  uint big_spread = 0u;  // the big lights left to the slices, by bit
  for (uint light = 0u; light < big_count; ++light) {
    bool taken = false;
    for (uint j = 0u; j < big_seated; ++j) taken = taken || tile_words[base + 8u + j * 8u + 7u] == light_id(light);
    if (taken) continue;
    float r = rate(cone, light);
    big_out = max(big_out, r);
    if (r > 0.0 && !engine_light(light_id(light))) big_spread |= 1u << light;
  }
  uint heads[32];
  for (uint l = 0u; l < 32u; ++l) heads[l] = 0u;
  uint other_seated = 0u;
  float other_last = 0.0;
  uint other_pick = 0xFFFFFFFFu;
  float other_out = 0.0;
  for (uint l = 0u; l < 32u; ++l) other_out = max(other_out, lane_out[l]);
  for (uint s = 0u; s < other_most; ++s) {
    // The best head so far is kept by value, and the search stays rolled: unrolled, with the best
    // read back from shared memory at each comparison, it was the longest part to compile.
    uint from = 0xFFFFFFFFu;
    float from_rating = 0.0;
    uint from_id = 0u;
    [[dont_unroll]] for (uint l = 0u; l < 32u; ++l) {
      if (heads[l] >= kKept) continue;
      float r = kept_rating[l * kKept + heads[l]];
      if (!(r > 0.0)) continue;
      uint id = light_id(kept_light[l * kKept + heads[l]]);
      if (from == 0xFFFFFFFFu || better(r, id, from_rating, from_id)) {
        from = l;
        from_rating = r;
        from_id = id;
      }
    }
    if (from == 0xFFFFFFFFu) break;
    uint pick = kept_light[from * kKept + heads[from]];
    other_last = kept_rating[from * kKept + heads[from]];
    other_pick = pick;
    heads[from] += 1u;
    uint seat = base + 8u + seats * 8u;
    vec3 at = light_vec(pick, 0u);
    vec3 colour = light_vec(pick, 8u);
    tile_words[seat] = floatBitsToUint(at.x);
    tile_words[seat + 1u] = floatBitsToUint(at.y);
    tile_words[seat + 2u] = floatBitsToUint(at.z);
    tile_words[seat + 3u] = list_words[pick * 12u + 3u];
    tile_words[seat + 4u] = floatBitsToUint(colour.x);
    tile_words[seat + 5u] = floatBitsToUint(colour.y);
    tile_words[seat + 6u] = floatBitsToUint(colour.z);
    tile_words[seat + 7u] = light_id(pick);
    ++seats;
    ++other_seated;
  }
  for (uint l = 0u; l < 32u; ++l) {
    if (heads[l] < kKept && kept_rating[l * kKept + heads[l]] > 0.0) {
      other_out = max(other_out, kept_rating[l * kKept + heads[l]]);
    }
  }
  float big_scale = big_out > 0.0 ? clamp((big_last - big_out) / (big_last + big_out), 0.0, 1.0) : 1.0;
  float other_scale = other_out > 0.0 ? clamp((other_last - other_out) / (other_last + other_out), 0.0, 1.0) : 1.0;
  // The part of the last seat that the shading scales away, from the class whose scale the header
  // carries: the shading scales only the last seat of all, so the other class's last keeps it whole.
  uint last_light = other_seated > 0u ? other_pick : (big_seated > 0u ? big_pick : 0xFFFFFFFFu);
  float last_weight = other_seated > 0u ? 1.0 - other_scale : 1.0 - big_scale;
  // What the slices take, in this order: the big lights left unseated (steps 0-7), the lanes' kept
  // lights that got no seat (step 8 + 16 lane + place), then that part of the last seat. One loop,
  // so that `add_to_slices` is inlined here once rather than three times.
  [[dont_unroll]] for (uint step = 0u; step <= 8u + 32u * kKept; ++step) {
    uint light = 0xFFFFFFFFu;
    float weight = 1.0;
    if (step < 8u) {
      if ((big_spread & (1u << step)) != 0u) light = step;
    } else if (step < 8u + 32u * kKept) {
      uint l = (step - 8u) / kKept;
      uint i = (step - 8u) % kKept;
      uint kept = kept_light[l * kKept + i];
      if (i >= heads[l] && kept_rating[l * kKept + i] > 0.0 && !engine_light(light_id(kept))) light = kept;
    } else {
      light = last_light;
      weight = last_weight;
    }
    if (light != 0xFFFFFFFFu) add_to_slices(slices, cone, light, weight);
  }
  tile_words[base] = big_seated;
  tile_words[base + 1u] = other_seated;
  tile_words[base + 2u] = floatBitsToUint(other_seated > 0u ? other_scale : big_scale);
  tile_words[base + 3u] = distant ? 1u : 0u;
  for (uint w = 4u; w < 8u; ++w) tile_words[base + w] = 0u;
  for (uint w = 8u + seats * 8u; w < 136u; ++w) tile_words[base + w] = 0u;
  // Value k samples the light at the start of slice k: the sums over the slices on either side of
  // it, over their depth; the last has only the one before it. Rolled, as its 64 stores compile
  // faster once than unrolled.
  [[dont_unroll]] for (uint k = 0u; k < 16u; ++k) {
    vec3 value = k < 15u ? (slices[k] + slices[k + 1u]) / (kSumEnd[k + 1u] - (k == 0u ? 0.0 : kSumEnd[k - 1u]))
                         : slices[15] / (kSumEnd[15] - kSumEnd[14]);
    uint at = base + 136u + k * 4u;
    tile_words[at] = floatBitsToUint(value.x);
    tile_words[at + 1u] = floatBitsToUint(value.y);
    tile_words[at + 2u] = floatBitsToUint(value.z);
    tile_words[at + 3u] = 0u;
  }
}
