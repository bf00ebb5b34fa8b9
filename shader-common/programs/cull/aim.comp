#version 460
// cull: aim. One invocation per ship part, once per scene and frame: the turret turns toward its
// target missile, snapping there when it was not aimed in the step before; without a target, or
// on a ship or turret not drawn, it keeps its rotation.
#include "bindings.glsl"
#include "parts.glsl"
layout(local_size_x = 64) in;

// The mount of part p as the view draws it, or false when the part's ship or turret is not shown.
bool mount_of(uint p, PartRow part, out Pose mount, out uint pose_index) {
  mount = pose_of(vec3(0.0), 0.0, vec4(0.0));
  pose_index = 0u;
  uint ship = part.ship_word - 1u;
  if (part.ship_word == 0u || ship >= ship_rows() || ship >= uint(part_bases.length())) return false;
  if (ship >= uint(decisions.length()) || ship >= uint(poses.length())) return false;
  uint base = part_bases[ship];
  if (base == 0u || p < base - 1u) return false;
  CullDecision d = decisions[ship];
  Pose pose = poses[ship];
  if (d.kind_word == 0u || d.kind_word - 1u >= uint(kinds.length()) || !(pose.position[3] > 0.0)) return false;
  KindRow kind = kinds[d.kind_word - 1u];
  if (kind.group_count == 0u || kind.first_group >= uint(groups.length())) return false;
  uint index = groups[kind.first_group].first_pose + (p - (base - 1u));
  bool shown = false;
  for (uint g = 0u; g < d.shown_groups && kind.first_group + g < uint(groups.length()); ++g) {
    MountGroupRow group = groups[kind.first_group + g];
    if (index >= group.first_pose && index - group.first_pose < group.count) {
      shown = true;
      break;
    }
  }
  if (!shown || index >= uint(model_poses.length()) || index >= uint(arcs.length())) return false;
  mount = compose(pose, model_poses[index], vec4(0.0, 0.0, 0.0, 1.0));
  pose_index = index;
  return true;
}

void main() {
  uint p = gl_GlobalInvocationID.x;
  if (p >= aim_params.part_count || p >= uint(parts.length())) return;
  PartRow part = parts[p];
  vec4 rotation = vec4(part.rotation[0], part.rotation[1], part.rotation[2], part.rotation[3]);
  Pose mount;
  uint index;
  if (mount_of(p, part, mount, index) && p < uint(part_targets.length()) && part_targets[p] != 0u) {
    uint missile = part_targets[p] - 1u;
    uint object = ship_rows() + placed_rows() + missile;
    if (missile < missile_rows() && object >= missile && object < uint(poses.length()) &&
        poses[object].position[3] > 0.0) {
      vec3 direction = mount_direction(mount, pose_position(poses[object]));
      if (!is_zero3(direction)) {
        bool snap = part.stamp == 0u || part.stamp != previous_step(aim_params.step);
        rotation = aim_turn(rotation, snap, direction, arcs[index], 4.0 * aim_params.elapsed);
      }
    }
  }
  parts[p].rotation[0] = rotation.x;
  parts[p].rotation[1] = rotation.y;
  parts[p].rotation[2] = rotation.z;
  parts[p].rotation[3] = rotation.w;
  parts[p].stamp = aim_params.step;
}
