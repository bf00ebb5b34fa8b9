#version 460
// effects: stop_beams. One thread per ship that may block: each new beam whose path (as the beam
// draw runs it, ships placed at the render time) enters this ship's shield first is cut there. The
// reach fraction falls by an atomic minimum on its bits (both positive floats), so the nearest
// shield wins whichever thread runs first.
#include "bindings.glsl"
#include "beams.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (!has_ship(i) || ships[i].live != 1u) return;
  vec3 semi = shield_axes(i);
  if (!shielded(semi)) return;
  EffectParams e = load_effect_params();
  ShipPlace blocker = ship_place(load_ship(i), e.tick, e.fraction);
  uint count = min(e.new_beams, kBeamRingRows);
  for (uint j = 0u; j < count; ++j) {
    uint r = (e.first_new_beam + j) % kBeamRingRows;
    if (!has_beam(r)) continue;
    BeamEntry b = load_beam(r);
    uint s = b.shooter_word - 1u;
    uint t = b.target_word - 1u;
    if (b.shooter_word == 0u || b.target_word == 0u || !has_ship(s) || !has_ship(t) || s == i) continue;
    if ((ships[s].identity_word & 0x10000u) != (ships[i].identity_word & 0x10000u)) continue;
    // Every ship placed relative to the shooter's grid position.
    ShipPlace from = ship_place(load_ship(s), e.tick, e.fraction);
    GridPos origin = from.grid;
    Pose shooter = place_pose(from, origin);
    Pose target = place_pose(ship_place(load_ship(t), e.tick, e.fraction), origin);
    Pose block = place_pose(blocker, origin);
    vec3 tail = pose_apply(shooter, vec3_of(b.mount_offset));
    vec3 end = beam_end(tail, effect_target(t, target), b.hit != 0u, b.seed, e);
    float f = 0.0;
    if (!ellipsoid_entry(tail, end - tail, pose_position(block), pose_rotation(block), semi, f)) continue;
    atomicMin(beam_words[r * kBeamWords + 8u], floatBitsToUint(f));
  }
}
