#version 460
// missiles: latch_rounds. Thread t handles lane t mod 32 of firing row t / 32: the lane's round
// (the newest minus the lane) is latched once per firing generation with its start and velocity,
// so a round keeps the aim it was fired with. A shooter that is not live, a target row that is
// free or a slot out of range leaves the latch as it was.
#include "bindings.glsl"
layout(local_size_x = 64) in;
MIRROR_PARAMS_BLOCK
layout(std430, set = 0, binding = 1) readonly buffer Firings { FiringRow firings[]; };
layout(std430, set = 0, binding = 2) readonly buffer MissileRows { MissileRow rows[]; };
layout(std430, set = 0, binding = 3) buffer Latches { RoundLatch latches[]; };
layout(std430, set = 1, binding = 0) readonly buffer ShipRows { ShipRow ships[]; };
void main() {
  uint t = gl_GlobalInvocationID.x;
  uint r = t / 32u;
  uint lane = t % 32u;
  if (r >= params.words[1].y || r >= uint(firings.length())) return;
  FiringRow f = firings[r];
  uint n;
  if (!round_number(f, lane, params.words[0].y, uintBitsToFloat(params.words[0].z), n)) return;
  uint slot = r * 32u + n % 32u;
  if (slot >= uint(latches.length())) return;
  RoundLatch old = latches[slot];
  if (old.number_word == n + 1u && old.generation == f.generation) return;
  if (f.shooter_word == 0u || f.shooter_word - 1u >= uint(ships.length())) return;
  if (f.missile_word == 0u || f.missile_word - 1u >= uint(rows.length())) return;
  ShipRow shooter = ships[f.shooter_word - 1u];
  MissileRow target = rows[f.missile_word - 1u];
  if (shooter.live != 1u || target.chain_word == 0u) return;
  RoundLatch latch;
  if (!round_latch(f, n, shooter, target, latch)) return;
  latches[slot] = latch;
}
