#version 460
// effects: shield_vs. Instances 0 to 8191 are blast ring rows, 8192 to 12287 beam ring rows: a
// blast that struck a shield, or a beam with the shield flag that no other shield stopped (its
// reach still exactly 1), lights the shield it hit while the hit lives. The square covers the
// shield's bounding sphere; with the eye inside it, the whole viewport.
#define EFFECT_DRAW
#include "bindings.glsl"
#include "beams.glsl"
#include "quads.glsl"
layout(location = 0) out vec3 shield_position;
layout(location = 1) flat out vec3 shield_centre;
layout(location = 2) flat out vec4 shield_rotation;
layout(location = 3) flat out vec3 shield_semi_axes;
layout(location = 4) flat out vec3 shield_hit;
layout(location = 5) flat out float shield_age;

void hide() {
  gl_Position = vec4(0.0);
  shield_position = vec3(0.0);
  shield_centre = vec3(0.0);
  shield_rotation = vec4(0.0, 0.0, 0.0, 1.0);
  shield_semi_axes = vec3(1.0);
  shield_hit = vec3(0.0);
  shield_age = -1.0;
}

void main() {
  uint i = uint(gl_InstanceIndex);
  EffectParams e = load_effect_params();
  View v = load_view();
  uint ship = 0xFFFFFFFFu;
  vec3 hit = vec3(0.0);
  float age = -1.0;
  if (i < kBlastRingRows) {
    if (i < uint(blasts.length()) && blasts[i].tick_word != 0u && blasts[i].shield_word != 0u) {
      BlastEntry b = load_blast(i);
      ship = b.shield_word - 1u;
      hit = vec3_of(b.hit);
      age = seconds_since(v.tick, v.fraction, b.tick_word - 1u, b.tick_fraction);
    }
  } else if (has_beam(i - kBlastRingRows)) {
    BeamEntry b = load_beam(i - kBlastRingRows);
    uint s = b.shooter_word - 1u;
    uint t = b.target_word - 1u;
    if (b.hit != 0u && b.drawn_fraction == 1.0 && b.shooter_word != 0u && b.target_word != 0u && has_ship(s) &&
        has_pose(s) && has_ship(t) && has_pose(t)) {
      Pose target = load_pose(t);
      vec3 semi = shield_axes(t) * pose_scale(target);
      vec3 tail = pose_apply(load_pose(s), vec3_of(b.mount_offset));
      vec3 centre = pose_position(target);
      float h = 0.0;
      if (shielded(semi) && ellipsoid_entry(tail, centre - tail, centre, pose_rotation(target), semi, h)) {
        vec3 local = rotate(conjugate(pose_rotation(target)), (tail + (centre - tail) * h) - centre);
        hit = unit_or_zero(vec3(local.x / semi.x, local.y / semi.y, local.z / semi.z));
        ship = t;
        age = seconds_since(v.tick, v.fraction, b.tick, b.tick_fraction);
      }
    }
  }
  float x = age / effect_word(e, kLookShieldLife);
  if (ship == 0xFFFFFFFFu || !has_ship(ship) || ships[ship].live != 1u || !has_pose(ship) || !(x >= 0.0 && x <= 1.0)) {
    hide();
    return;
  }
  Pose pose = load_pose(ship);
  vec3 semi = shield_axes(ship) * pose_scale(pose);
  if (!(pose_scale(pose) > 0.0) || !shielded(semi)) {
    hide();
    return;
  }
  vec3 centre = pose_position(pose);
  float a = max(max(semi.x, semi.y), semi.z);
  shield_position = sphere_quad_corner(v, centre, a, uint(gl_VertexIndex));
  gl_Position = sphere_quad_clip(v, centre, a, uint(gl_VertexIndex));
  shield_centre = centre;
  shield_rotation = pose_rotation(pose);
  shield_semi_axes = semi;
  shield_hit = hit;
  shield_age = age;
}
