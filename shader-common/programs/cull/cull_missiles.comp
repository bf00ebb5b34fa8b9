#version 460
// cull: cull_missiles. One invocation per missile row (objects after the placed ones): where the
// missile is drawn between its steps, turned along its velocity, with its burn in the fade word.
#include "bindings.glsl"
#include "scene.glsl"
#include "decide.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= missile_rows() || i >= uint(missiles.length())) return;
  uint object = ship_rows() + placed_rows() + i;
  if (object < i) return;  // the object numbers ran past 2^32
  Pose empty = pose_of(vec3(0.0), 0.0, vec4(0.0));
  // The row read once, as `cull_ships` does: several of its fields are used twice.
  MissileRow m = missiles[i];
  uint chain = m.chain_word - 1u;
  if (m.chain_word == 0u || chain >= uint(chains.length()) || int(m.start_tick - render_tick()) > 0) {
    if (object < uint(poses.length())) poses[object] = empty;
    not_drawn(object);
    return;
  }
  vec3 offset = missile_offset(m.row_tick, m.velocity, m.step_offset, render_tick(), render_fraction());
  GridPos moved;
  if (!grid_moved(m.position, offset, moved)) {
    if (object < uint(poses.length())) poses[object] = empty;
    not_drawn(object);
    return;
  }
  GridPos origin = camera_origin();
  vec3 at = relative_metres(m.position, origin, offset);
  uint kind_word = chains[chain].kind_word;
  uint kind = kind_word == 0u ? fallback_kind() : kind_word - 1u;
  float burn = missile_burn(m.phase, chains[chain].flight[1], chains[chain].flight[2], chains[chain].flight[12]);
  decide(object, kind, pose_of(at, 1.0, missile_rotation(m.velocity)), 1.0, true, burn_byte(burn));
}
