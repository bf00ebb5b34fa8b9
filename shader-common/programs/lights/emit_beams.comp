#version 460
// lights: one light per beam-ring entry, along the beam as far as it is drawn.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "emission.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= 4096u || i >= beams.length()) return;
  BeamEntry b = load_beam(i);
  uint s = b.shooter_word - 1u;
  uint t = b.target_word - 1u;
  bool shooter = b.shooter_word != 0u && s < light_params.ship_rows && has_pose(s);
  bool exists = b.target_word != 0u && t < light_params.ship_rows && t < ships.length() && has_pose(t);
  LightTarget target = no_target();
  if (exists) {
    uint k = ships[t].kind_word - 1u;
    bool has_effect = k < effect_kinds.length();
    bool has_kind = k < kind_rows.length();
    EffectKindRow effect;
    if (has_effect) effect = load_effect_kind(k);
    KindRow kind;
    if (has_kind) kind = load_kind(k);
    target = beam_target(exists, pose_of(t), has_effect, effect, has_kind, kind);
  }
  Pose from = no_target().pose;
  if (shooter) from = pose_of(s);
  emit(beam_light(i, b, shooter, from, target, load_effect_params(), load_light_params()));
}
