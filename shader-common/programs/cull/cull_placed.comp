#version 460
// cull: cull_placed. One invocation per placed row (objects after the ships): a fixed pose with
// the row's scale; a row without a kind is not drawn and keeps its pose.
#include "bindings.glsl"
#include "scene.glsl"
#include "decide.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= placed_rows() || i >= uint(placed.length())) return;
  uint object = ship_rows() + i;
  if (object >= uint(decisions.length())) return;
  PlacedRow row = placed[i];
  bool kinded = row.kind_word != 0u;
  CullDecision decision = kNotDrawn;
  Pose pose;
  if (kinded) {
    GridPos origin = camera_origin();
    vec3 at = relative_metres(row.position, origin, vec3(0.0));
    vec4 rotation = vec4(row.rotation[0], row.rotation[1], row.rotation[2], row.rotation[3]);
    pose = pose_of(at, row.scale, rotation);
    decision = decision_of(row.kind_word - 1u, pose, row.scale, false, 0u);
  }
  if (kinded && object < uint(poses.length())) poses[object] = pose;
  decisions[object] = decision;
}
