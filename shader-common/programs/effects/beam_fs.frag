#version 460
// effects: beam_fs. A smooth-edged capsule, dimmed where it was widened to its least pixels.
#define EFFECT_DRAW
#include "bindings.glsl"
#include "capsule_fs.glsl"
void main() {
  CapsuleFragment f = capsule_here(effect_word(load_effect_params(), kLookBeamLeastPixels));
  colour = vec4(f.colour * (f.falloff * f.coverage * f.energy), 0.0);
}
