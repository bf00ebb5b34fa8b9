#version 460
// effects: clear_blasts. A blast ring row whose shield ship is a cleared slot loses its shield
// hit; the blast itself stays.
#include "bindings.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= kBlastRingRows || i >= uint(blasts.length())) return;
  uint shield = blasts[i].shield_word;
  if (shield == 0u) return;
  bool gone = false;
  for (uint c = 0u; c < effect_params.cleared_ships && c < uint(cleared.length()); ++c) gone = gone || cleared[c] + 1u == shield;
  if (!gone) return;
  blasts[i].hit = Float3(0.0, 0.0, 0.0);
  blasts[i].shield_word = 0u;
}
