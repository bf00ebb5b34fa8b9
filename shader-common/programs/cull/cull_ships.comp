#version 460
// cull: cull_ships. One invocation per ship row: where the ship is drawn at the render time and
// its decision; a row that holds no motion yet is not drawn, keeps its pose and demands nothing.
#include "bindings.glsl"
#include "scene.glsl"
#include "decide.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= ship_rows() || i >= uint(ships.length()) || i >= uint(decisions.length())) return;
  ShipRow row = ships[i];
  bool live = row.live == 1u;
  CullDecision decision = kNotDrawn;
  Pose pose;
  if (live) {
    uint kind = row.kind_word == 0u ? fallback_kind() : row.kind_word - 1u;
    pose = place_pose(ship_place(row, render_tick(), render_fraction()), camera_origin());
    decision = decision_of(kind, pose, 1.0, false, 0u);
  }
  if (live && i < uint(poses.length())) poses[i] = pose;
  decisions[i] = decision;
}
