#version 460
// lights: one engine light per ship row.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "emission.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= light_params.ship_rows || i >= ships.length() || !has_pose(i)) return;
  ShipRow row = load_ship(i);
  uint k = row.kind_word - 1u;
  bool has_effect = row.kind_word != 0u && k < effect_kinds.length();
  EffectKindRow effect;
  if (has_effect) effect = load_effect_kind(k);
  emit(engine_light(i, row, pose_of(i), has_effect, effect, load_effect_params(), load_light_params()));
}
