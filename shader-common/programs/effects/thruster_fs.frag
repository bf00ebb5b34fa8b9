#version 460
// effects: thruster_fs. A jet without the radial falloff, its brightness running from the tail's
// look to the head's along the jet.
#define EFFECT_DRAW
#include "bindings.glsl"
#include "capsule_fs.glsl"
void main() {
  EffectParams e = load_effect_params();
  CapsuleFragment f = capsule_here(effect_word(e, kLookThrusterLeastPixels));
  float along = pow(f.lambda, effect_word(e, kLookThrusterExponent));
  float k = (effect_word(e, kLookThrusterTailBrightness) * (1.0 - along) + effect_word(e, kLookThrusterHeadBrightness) * along) *
            f.coverage * f.energy;
  colour = vec4(f.colour * k, 0.0);
}
