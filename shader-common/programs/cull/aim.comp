#version 460
// cull: aim. One invocation per ship part, once per scene and frame: the turret turns toward its
// target missile, snapping there when it was not aimed in the step before; without a target, or
// on a ship or turret not drawn, it keeps its rotation.
#include "bindings.glsl"
#include "parts.glsl"
layout(local_size_x = 64) in;

// The pose index of part p's mount as the view draws it, or false when the part's ship or turret
// is not shown. Only words of the part's ship and kind are read here; the poses wait for the
// parts that aim.
bool mount_index_of(uint p, uint ship_word, out uint ship, out uint index) {
  ship = ship_word - 1u;
  index = 0u;
  if (ship_word == 0u || ship >= ship_rows() || ship >= uint(part_bases.length())) return false;
  if (ship >= uint(decisions.length()) || ship >= uint(poses.length())) return false;
  uint base = part_bases[ship];
  if (base == 0u || p < base - 1u) return false;
  CullDecision d = decisions[ship];
  if (d.kind_word == 0u || d.kind_word - 1u >= uint(kinds.length()) || !(poses[ship].position[3] > 0.0)) return false;
  KindRow kind = kinds[d.kind_word - 1u];
  if (kind.group_count == 0u || kind.first_group >= uint(groups.length())) return false;
  index = groups[kind.first_group].first_pose + (p - (base - 1u));
  bool shown = false;
  for (uint g = 0u; g < d.shown_groups && kind.first_group + g < uint(groups.length()); ++g) {
    MountGroupRow group = groups[kind.first_group + g];
    if (index >= group.first_pose && index - group.first_pose < group.count) {
      shown = true;
      break;
    }
  }
  return shown && index < uint(model_poses.length()) && index < uint(arcs.length());
}

// The missile part p aims at, as its object number, or false when it has none that flies.
bool target_of(uint p, out uint object) {
  object = 0u;
  if (p >= uint(part_targets.length()) || part_targets[p] == 0u) return false;
  uint missile = part_targets[p] - 1u;
  object = ship_rows() + placed_rows() + missile;
  return missile < missile_rows() && object >= missile && object < uint(poses.length()) &&
         poses[object].position[3] > 0.0;
}

void main() {
  uint p = gl_GlobalInvocationID.x;
  if (p >= aim_params.part_count || p >= uint(parts.length())) return;
  uint ship;
  uint index;
  uint object;
  bool aims = mount_index_of(p, parts[p].ship_word, ship, index) && target_of(p, object);
  if (aims) {
    Pose mount = compose(poses[ship], model_poses[index], vec4(0.0, 0.0, 0.0, 1.0));
    vec3 direction = mount_direction(mount, pose_position(poses[object]));
    if (!is_zero3(direction)) {
      PartRow part = parts[p];
      vec4 rotation = vec4(part.rotation[0], part.rotation[1], part.rotation[2], part.rotation[3]);
      bool snap = part.stamp == 0u || part.stamp != previous_step(aim_params.step);
      rotation = aim_turn(rotation, snap, direction, arcs[index], 4.0 * aim_params.elapsed);
      parts[p].rotation[0] = rotation.x;
      parts[p].rotation[1] = rotation.y;
      parts[p].rotation[2] = rotation.z;
      parts[p].rotation[3] = rotation.w;
    }
  }
  // A part that does not turn keeps its rotation: only its stamp is written.
  parts[p].stamp = aim_params.step;
}
