// Loaders that copy a record out of a buffer member by member. Copying a whole record that holds
// an array would be one logical copy between the buffer's and the function's type, and once the
// programs are linked into one module the two array types name different length constants, which
// the validator refuses.

// The pose, ship, kind and effect loaders are the ones the effects module reads with.
#include "shader-common/programs/common/pose_rows.glsl"
#include "shader-common/programs/common/scene_rows.glsl"

LightParams load_light_params() {
  LightParams p;
  p.light_count = light_params.light_count;
  p.ship_rows = light_params.ship_rows;
  p.missile_rows = light_params.missile_rows;
  p.ship_and_placed_rows = light_params.ship_and_placed_rows;
  p.firing_rows = light_params.firing_rows;
  p.reserved = 0u;
  p.viewport_origin_x = light_params.viewport_origin_x;
  p.viewport_origin_y = light_params.viewport_origin_y;
  for (int i = 0; i < 9; ++i) p.light_block[i] = light_params.light_block[i];
  return p;
}

MissileRow load_missile(uint i) { return missiles[i]; }

// The fields the lights read; the target's motion is left still.
ChainRow load_chain(uint i) {
  ChainRow c;
  c.target = still_motion_form();
  c.flight = chains[i].flight;
  c.target_word = 0u;
  c.target_kind = 0u;
  c.origin = GridPos(0, 0, 0);
  c.team = 0u;
  c.kind_word = chains[i].kind_word;
  c.member_base = 0u;
  c.member_rows = 0u;
  c.reserved = 0u;
  return c;
}

FiringRow load_firing(uint i) { return firings[i]; }

BeamEntry load_beam(uint i) {
  BeamEntry b;
  b.mount_offset = beams[i].mount_offset;
  b.shooter_word = beams[i].shooter_word;
  b.target_word = beams[i].target_word;
  b.tick = beams[i].tick;
  b.hit = beams[i].hit;
  b.seed = beams[i].seed;
  b.drawn_fraction = beams[i].drawn_fraction;
  b.tick_fraction = beams[i].tick_fraction;
  for (int k = 0; k < 2; ++k) b.reserved[k] = 0u;
  return b;
}

BlastEntry load_blast(uint i) {
  BlastEntry b;
  b.position = blasts[i].position;
  b.tick_word = blasts[i].tick_word;
  b.hit = Float3(0.0, 0.0, 0.0);
  b.shield_word = 0u;
  b.kind = blasts[i].kind;
  b.tick_fraction = blasts[i].tick_fraction;
  for (int k = 0; k < 2; ++k) b.reserved_b[k] = 0u;
  return b;
}
