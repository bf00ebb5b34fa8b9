#version 460
// lights: one light per missile row, at the rear of its bounding sphere.
#extension GL_GOOGLE_include_directive : require
#include "bindings.glsl"
#include "emission.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= light_params.missile_rows || i >= missiles.length()) return;
  MissileRow m = load_missile(i);
  uint object = light_params.ship_and_placed_rows + i;
  if (m.chain_word == 0u || m.chain_word - 1u >= chains.length() || !has_pose(object)) return;
  ChainRow chain = load_chain(m.chain_word - 1u);
  uint k = chain.kind_word - 1u;
  bool has_kind = chain.kind_word != 0u && k < kind_rows.length();
  KindRow kind;
  if (has_kind) kind = load_kind(k);
  emit(missile_light(i, m, chain, pose_of(object), has_kind, kind, load_light_params()));
}
