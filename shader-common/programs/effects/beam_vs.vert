#version 460
// effects: beam_vs. Instance i is beam ring row i: the capsule the shared beam rule gives it at
// the view's time, from the shooter's mount to its end, cut at its reach fraction.
#define EFFECT_DRAW
#include "bindings.glsl"
#include "beams.glsl"
#include "capsule_vs.glsl"
void main() {
  uint i = uint(gl_InstanceIndex);
  EffectParams e = load_effect_params();
  Capsule c = no_capsule();
  if (has_beam(i)) {
    BeamEntry b = load_beam(i);
    uint s = b.shooter_word - 1u;
    uint t = b.target_word - 1u;
    bool shooter = b.shooter_word != 0u && has_ship(s) && has_pose(s);
    bool target = b.target_word != 0u && has_ship(t) && has_pose(t);
    if (shooter && target) c = beam_capsule(b, true, load_pose(s), effect_target(t, load_pose(t)), e);
  }
  emit_capsule(c, effect_word(e, kLookBeamLeastPixels));
}
