#version 460
// effects: plume_fs. A capsule brightest at its head, the nozzle, over the look's nozzle length.
#define EFFECT_DRAW
#include "bindings.glsl"
#include "capsule_fs.glsl"
void main() {
  EffectParams e = load_effect_params();
  CapsuleFragment f = capsule_here(effect_word(e, kLookPlumeLeastPixels));
  float g = effect_smooth((1.0 - f.lambda) / effect_word(e, kLookPlumeNozzleLength));
  float nozzle = effect_word(e, kLookPlumeBrightness) * (1.0 - g) + g;
  colour = vec4(f.colour * (f.falloff * f.coverage * f.energy * nozzle), 0.0);
}
