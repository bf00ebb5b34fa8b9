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
  LightTarget target = no_target();
  if (exists) {
    ShipRow row = load_ship(t);
    uint k = row.kind_word - 1u;
    bool has_effect = row.kind_word != 0u && k < effect_kinds.length();
    EffectKindRow effect;
    if (has_effect) effect = load_effect_kind(k);
    target = round_target(f, exists, row, pose_of(t), has_effect, effect);
  }
  emit(round_light(i, slot, number, f, latches[latch], target, camera_origin(), load_effect_params(), round_params,
                   load_light_params()));
}
