#version 460
// missiles: step. One invocation per missile row: a live row (chain word set, its chain in range,
// its position on the grid) is stepped one tick at a time while its tick is behind the slot's
// tick, at most 64 ticks in one dispatch, aiming at its chain's target.
#include "mirror.glsl"
layout(local_size_x = 64) in;
const uint kMaxTicks = 64u;
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= params.words[0].w || i >= uint(rows.length())) return;
  MissileRow r = rows[i];
  if (r.chain_word == 0u || r.chain_word - 1u >= uint(chains.length()) || !grid_valid(r.position)) return;
  ChainRow chain = chains[r.chain_word - 1u];
  uint tick = params.words[0].x;
  bool has_ship = chain.target_word >= 1u && chain.target_word - 1u < uint(ships.length());
  ShipRow ship = ships[has_ship ? chain.target_word - 1u : 0u];
  TargetMotion target;
  bool has_target = chain_target(chain, has_ship, ship, target);
  uint taken = 0u;
  while (int(tick - r.row_tick) > 0 && taken < kMaxTicks) {
    step_row(r, chain.flight, has_target, target);
    taken += 1u;
  }
  if (taken > 0u) rows[i] = r;
}
