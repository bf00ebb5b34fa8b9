#version 460
// trails: want. One invocation per owner slot below W: a slot keeps the ring that still names it
// and wants nothing more; otherwise its missile wants a ring when it flies a chain, has been
// launched and its motor burns. The want's bucket ranks it by its size on screen (0 off screen);
// the histogram counts the wants per bucket.
#include "bindings.glsl"
layout(local_size_x = 64) in;
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= owner_slots()) return;
  uint held = owners[i];
  if (held != 0u && held - 1u < pool_rings() && rings[held - 1u].owner == i + 1u) {
    wants[i] = kTrailNoWant;
    return;
  }
  owners[i] = 0u;
  uint want = kTrailNoWant;
  if (i < uint(missiles.length())) {
    MissileRow row = missiles[i];
    bool launched = int(row.start_tick - params_tick()) <= 0;
    if (row.chain_word != 0u && row.chain_word - 1u < uint(chains.length()) && launched &&
        trail_motor_factor(row.phase, chains[row.chain_word - 1u].flight) > 0.0) {
      GridPos eye = GridPos(camera.camera_grid.x, camera.camera_grid.y, camera.camera_grid.z);
      GridPos at = trail_motion_at(row, uint(camera.camera_grid.w), camera.time_words.x);
      want = trail_bucket(camera.view_projection, grid_metres(at, eye));
      if (want < uint(histogram.length())) atomicAdd(histogram[want], 1u);
    }
  }
  wants[i] = want;
}
