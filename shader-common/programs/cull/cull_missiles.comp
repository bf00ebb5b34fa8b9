#version 460
// cull: cull_missiles. One invocation per missile row (objects after the placed ones): where the
// missile is drawn between its steps, turned along its velocity, with its burn in the fade word.
// A missile of no chain, not launched yet or off the grid is not drawn and takes the empty pose.
#include "bindings.glsl"
#include "scene.glsl"
#include "decide.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= missile_rows() || i >= uint(missiles.length())) return;
  uint object = ship_rows() + placed_rows() + i;
  if (object < i) return;  // the object numbers ran past 2^32
  // The row read once, as `cull_ships` does: several of its fields are used twice.
  MissileRow m = missiles[i];
  uint chain = m.chain_word - 1u;
  bool flying = !(m.chain_word == 0u || chain >= uint(chains.length()) || int(m.start_tick - render_tick()) > 0);
  Pose pose = pose_of(vec3(0.0), 0.0, vec4(0.0));
  CullDecision decision = kNotDrawn;
  bool decided = object < uint(decisions.length());
  if (flying) {
    vec3 offset = missile_offset(m.row_tick, m.velocity, m.step_offset, render_tick(), render_fraction());
    GridPos moved;
    flying = grid_moved(m.position, offset, moved);
    if (flying) {
      GridPos origin = camera_origin();
      vec3 at = relative_metres(m.position, origin, offset);
      pose = pose_of(at, 1.0, missile_rotation(m.velocity));
      uint kind_word = chains[chain].kind_word;
      uint kind = kind_word == 0u ? fallback_kind() : kind_word - 1u;
      float burn = missile_burn(m.phase, chains[chain].flight.boost_acceleration, chains[chain].flight.cruise_acceleration,
                                 chains[chain].flight.rise_acceleration);
      if (decided) decision = decision_of(kind, pose, 1.0, true, burn_byte(burn));
    }
  }
  // A drawn missile's pose goes with its decision; the empty pose of one not drawn goes alone.
  if (object < uint(poses.length()) && (decided || !flying)) poses[object] = pose;
  if (decided) decisions[object] = decision;
}
