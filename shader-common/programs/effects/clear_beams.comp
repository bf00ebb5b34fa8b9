#version 460
// effects: clear_beams. A beam ring row whose shooter or target is a cleared slot loses its first
// eight words, so it no longer draws.
#include "bindings.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (!has_beam(i)) return;
  uint w = i * kBeamWords;
  uint shooter = beam_words[w + 3u];
  uint target = beam_words[w + 4u];
  bool gone = false;
  for (uint c = 0u; c < effect_params.cleared_ships && c < uint(cleared.length()); ++c) {
    uint word = cleared[c] + 1u;
    gone = gone || word == shooter || word == target;
  }
  if (!gone) return;
  for (uint k = 0u; k < 8u; ++k) beam_words[w + k] = 0u;
}
