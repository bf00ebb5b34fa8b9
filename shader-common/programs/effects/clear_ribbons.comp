#version 460
// effects: clear_ribbons. Thread i zeroes the 41 ribbon rows of cleared ship slot i.
#include "bindings.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= uint(cleared.length())) return;
  uint first = cleared[i] * kRibbonRowsPerShip;
  for (uint k = 0u; k < kRibbonRowsPerShip; ++k) {
    uint row = first + k;
    if (row >= uint(ribbons.length())) return;
    ribbons[row].position = GridPos(0, 0, 0);
    ribbons[row].stamp = 0u;
    for (int c = 0; c < 4; ++c) ribbons[row].rotation[c] = 0.0;
  }
}
