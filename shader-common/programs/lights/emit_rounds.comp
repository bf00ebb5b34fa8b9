#version 460
// lights: one light per round slot: 32 invocations per firing row.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "emission.glsl"
layout(local_size_x = 64) in;
void main() {
  uint g = gl_GlobalInvocationID.x;
  uint i = g / 32u;
  uint slot = g % 32u;
  if (i >= light_params.firing_rows || i >= round_params.firing_rows || i >= firings.length()) return;
  FiringRow f = load_firing(i);
  uint number = 0u;
  if (!round_number(f, slot, effect_params.tick, effect_params.fraction, number)) return;
  uint latch = i * 32u + number % 32u;
  if (latch >= latches.length()) return;
  uint t = f.shield_word - 1u;
  bool exists = f.shield_word != 0u && t < ships.length() && t < light_params.ship_rows && has_pose(t);
  LightTarget shield = no_target();
  if (exists) {
    uint k = ships[t].kind_word - 1u;
    vec3 semi = vec3(0.0);
    if (ships[t].kind_word != 0u && k < effect_kinds.length()) semi = vec3_of(effect_kinds[k].semi_axes);
    shield = round_shield(f, exists, ships[t].live, ships[t].identity_word, pose_of(t), semi);
  }
  emit(round_light(i, slot, number, f, latches[latch], shield, camera_origin(), load_effect_params(), round_params,
                   load_light_params()));
}
