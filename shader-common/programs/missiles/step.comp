#version 460
// missiles: step. One invocation per missile row: a live row (chain word set, its chain in range,
// its position on the grid) is stepped one tick at a time while its tick is behind the slot's
// tick, at most 64 ticks for each planned step the dispatch takes, aiming at its chain's target.
//
// A frame's consecutive steps with nothing uploaded or patched between them go out as one
// dispatch to the last one's tick: each row's ticks are the same, one at a time, so the rows come
// out as they would from one dispatch per step, while the device starts and joins its workers
// once instead of once a step. The 64-tick bound per step keeps that so for a row far behind: one
// dispatch a step would have taken it 64 ticks at each.
//
// When the slot says so (the frame's last step dispatch), the workgroup that finishes last also
// takes every chain's volley sum, as sum_volleys would in a dispatch of its own after this one:
// each workgroup counts itself finished once its rows are written, and the one that makes the
// count whole sees every stepped row. On a CPU device a dispatch wakes every worker thread and
// waits for them all, which costs more than the sums.
#include "mirror.glsl"
layout(local_size_x = 64) in;
const uint kMaxTicks = 64u;
const uint kMaxSteps = 8u;  // a frame plans at most 8

shared bool last_group;

void step_missile(uint i) {
  if (i >= params.words[0].w || i >= uint(rows.length())) return;
  uint steps = clamp(params.words[1].z, 1u, kMaxSteps);
  MissileRow r = rows[i];
  if (r.chain_word == 0u || r.chain_word - 1u >= uint(chains.length()) || !grid_valid(r.position)) return;
  ChainRow chain = chains[r.chain_word - 1u];
  uint tick = params.words[0].x;
  bool has_ship = chain.target_word >= 1u && chain.target_word - 1u < uint(ships.length());
  ShipRow ship = ships[has_ship ? chain.target_word - 1u : 0u];
  TargetMotion target;
  bool has_target = chain_target(chain, has_ship, ship, target);
  FlightTicks whole_ticks = flight_ticks(chain.flight);  // the same for every tick of the flight
  uint taken = 0u;
  while (int(tick - r.row_tick) > 0 && taken < kMaxTicks * steps) {
    step_row_ticks(r, chain.flight, whole_ticks, has_target, target);
    taken += 1u;
  }
  if (taken > 0u) rows[i] = r;
}

void main() {
  step_missile(gl_GlobalInvocationID.x);
  if (params.words[1].w == 0u) return;  // the same for every invocation
  memoryBarrierBuffer();
  barrier();
  if (gl_LocalInvocationIndex == 0u) last_group = atomicAdd(finished_groups, 1u) == gl_NumWorkGroups.x - 1u;
  barrier();
  if (!last_group) return;
  memoryBarrierBuffer();
  for (uint c = gl_LocalInvocationIndex; c < params.words[1].x; c += gl_WorkGroupSize.x) sum_volley(c);
  if (gl_LocalInvocationIndex == 0u) finished_groups = 0u;
}
