// The bind groups of the "effects" programs: 0 "effects scene", 1 "effects kinds", 2 "effects
// view" (the draws' flavour adds the planar depth). A draw program defines EFFECT_DRAW before
// including this: its buffers are read-only, as the vertex stage may not write. Uniform blocks
// keep std140's rules, so the View travels as whole vec4s.
#extension GL_GOOGLE_include_directive : require
#include "shader-common/src/effects.hpp"

#ifdef EFFECT_DRAW
#define EFFECT_RW readonly
#else
#define EFFECT_RW
#endif

layout(std140, set = 0, binding = 0) uniform EffectBlock { EffectParams effect_params; };
layout(std430, set = 0, binding = 1) readonly buffer ShipRows { ShipRow ships[]; };
layout(std430, set = 0, binding = 2) EFFECT_RW buffer RibbonRings { RibbonSample ribbons[]; };
layout(std430, set = 0, binding = 3) readonly buffer ClearedSlots { uint cleared[]; };
// Beam rows as words (12 a row), so that `stop_beams` can lower a reach fraction atomically.
layout(std430, set = 0, binding = 4) EFFECT_RW buffer BeamRing { uint beam_words[]; };
layout(std430, set = 0, binding = 5) EFFECT_RW buffer BlastRing { BlastEntry blasts[]; };
layout(std430, set = 0, binding = 6) readonly buffer BlastList { BlastRow blast_list[]; };
layout(std430, set = 0, binding = 7) readonly buffer ChainTable { ChainRow chains[]; };

layout(std430, set = 1, binding = 0) readonly buffer EffectKinds { EffectKindRow effect_kinds[]; };
layout(std430, set = 1, binding = 1) readonly buffer EngineRows { EngineRow engines[]; };
layout(std430, set = 1, binding = 2) readonly buffer KindRows { KindRow kind_rows[]; };

// The `View` record: words 32–35 viewport and its reciprocal, 36 near, 40–42 the camera's grid
// position, 43 tick, 44 fraction.
layout(std140, set = 2, binding = 0) uniform ViewBlock {
  mat4 view_projection;
  mat4 view_inverse;
  vec4 viewport;
  vec4 near_words;
  ivec4 camera_grid;
  vec4 time_words;
} camera;
layout(std140, set = 2, binding = 1) uniform CullBlock {
  vec4 cull_frustum[5];
  vec4 cull_rest[4];
};
layout(std430, set = 2, binding = 2) readonly buffer Decisions { uint decisions[]; };  // five words a row
layout(std430, set = 2, binding = 3) readonly buffer Poses { Pose poses[]; };
// Three indirect draws of four words: ribbons, plumes, thrusters.
layout(std430, set = 2, binding = 4) EFFECT_RW buffer EffectDraws { uint draw_words[]; };
layout(std430, set = 2, binding = 5) EFFECT_RW buffer RibbonList { uint ribbon_list[]; };
layout(std430, set = 2, binding = 6) EFFECT_RW buffer PlumeList { uvec2 plume_list[]; };
layout(std430, set = 2, binding = 7) EFFECT_RW buffer ThrusterList { uvec2 thruster_list[]; };

const uint kBeamWords = 12u;
const uint kBeamRingRows = 4096u;
const uint kBlastRingRows = 8192u;

View load_view() {
  View v;
  v.view_projection = camera.view_projection;
  v.inverse = camera.view_inverse;
  v.viewport[0] = camera.viewport.x;
  v.viewport[1] = camera.viewport.y;
  v.viewport_reciprocal[0] = camera.viewport.z;
  v.viewport_reciprocal[1] = camera.viewport.w;
  v.near = camera.near_words.x;
  for (int i = 0; i < 3; ++i) v.reserved_0[i] = 0.0;
  v.origin = GridPos(camera.camera_grid.x, camera.camera_grid.y, camera.camera_grid.z);
  v.tick = uint(camera.camera_grid.w);
  v.fraction = camera.time_words.x;
  for (int i = 0; i < 3; ++i) v.reserved_1[i] = 0.0;
  return v;
}

// Member by member: a whole-record copy of a type holding an array does not survive linking.
EffectParams load_effect_params() {
  EffectParams e;
  e.tick = effect_params.tick;
  e.fraction = effect_params.fraction;
  e.ship_rows = effect_params.ship_rows;
  e.ribbon_cap = effect_params.ribbon_cap;
  e.first_new_beam = effect_params.first_new_beam;
  e.new_beams = effect_params.new_beams;
  e.blast_cursor = effect_params.blast_cursor;
  e.new_blasts = effect_params.new_blasts;
  e.cleared_ships = effect_params.cleared_ships;
  e.reserved_0 = 0u;
  e.reserved_1 = 0u;
  e.reserved_2 = 0u;
  for (int i = 0; i < 4; ++i) e.classes[i] = effect_params.classes[i];
  for (int i = 0; i < 20; ++i) e.tuning[i] = effect_params.tuning[i];
  return e;
}

bool has_ship(uint row) { return row < effect_params.ship_rows && row < uint(ships.length()); }

ShipRow load_ship(uint i) {
  ShipRow r;
  r.position = ships[i].position;
  r.start_tick = ships[i].start_tick;
  r.velocity = ships[i].velocity;
  r.kind_word = ships[i].kind_word;
  r.acceleration = ships[i].acceleration;
  r.smoothing_tick = ships[i].smoothing_tick;
  for (int k = 0; k < 3; ++k) r.orientation.components[k] = ships[i].orientation.components[k];
  r.orientation.largest = ships[i].orientation.largest;
  r.angular_velocity = ships[i].angular_velocity;
  r.smoothing_fraction = ships[i].smoothing_fraction;
  r.angular_acceleration = ships[i].angular_acceleration;
  r.live = ships[i].live;
  r.smoothing_offset = ships[i].smoothing_offset;
  r.identity_word = ships[i].identity_word;
  return r;
}

bool has_effect_kind(uint kind_word) { return kind_word != 0u && kind_word - 1u < uint(effect_kinds.length()); }
bool has_kind_row(uint kind_word) { return kind_word != 0u && kind_word - 1u < uint(kind_rows.length()); }

EffectKindRow load_effect_kind(uint k) {
  EffectKindRow r;
  r.semi_axes = effect_kinds[k].semi_axes;
  r.first_engine = effect_kinds[k].first_engine;
  r.plume_colour = effect_kinds[k].plume_colour;
  r.engine_count = effect_kinds[k].engine_count;
  r.plume_length = effect_kinds[k].plume_length;
  r.thruster_count = effect_kinds[k].thruster_count;
  for (int i = 0; i < 2; ++i) r.reserved_a[i] = 0u;
  r.trail_origin = effect_kinds[k].trail_origin;
  r.reserved_b = 0u;
  r.trail_direction = effect_kinds[k].trail_direction;
  r.reserved_c = 0u;
  for (int i = 0; i < 9; ++i) r.ribbon.values[i] = effect_kinds[k].ribbon.values[i];
  for (int i = 0; i < 3; ++i) r.ribbon.words[i] = effect_kinds[k].ribbon.words[i];
  return r;
}

KindRow load_kind(uint k) {
  KindRow r;
  r.centre = kind_rows[k].centre;
  r.radius = kind_rows[k].radius;
  r.first_tier = kind_rows[k].first_tier;
  r.tier_count = kind_rows[k].tier_count;
  r.drawn_tier = kind_rows[k].drawn_tier;
  r.first_pose = kind_rows[k].first_pose;
  r.pose_count = kind_rows[k].pose_count;
  r.first_group = kind_rows[k].first_group;
  r.group_count = kind_rows[k].group_count;
  r.reach = kind_rows[k].reach;
  r.mesh_tiers = kind_rows[k].mesh_tiers;
  for (int i = 0; i < 3; ++i) r.reserved[i] = 0u;
  return r;
}

bool has_engine(uint i) { return i < uint(engines.length()); }

bool has_beam(uint i) { return i < kBeamRingRows && (i + 1u) * kBeamWords <= uint(beam_words.length()); }

BeamEntry load_beam(uint i) {
  uint w = i * kBeamWords;
  BeamEntry b;
  b.mount_offset = Float3(uintBitsToFloat(beam_words[w]), uintBitsToFloat(beam_words[w + 1u]),
                          uintBitsToFloat(beam_words[w + 2u]));
  b.shooter_word = beam_words[w + 3u];
  b.target_word = beam_words[w + 4u];
  b.tick = beam_words[w + 5u];
  b.hit = beam_words[w + 6u];
  b.seed = beam_words[w + 7u];
  b.drawn_fraction = uintBitsToFloat(beam_words[w + 8u]);
  b.tick_fraction = uintBitsToFloat(beam_words[w + 9u]);
  b.reserved[0] = 0u;
  b.reserved[1] = 0u;
  return b;
}

BlastEntry load_blast(uint i) {
  BlastEntry b;
  b.position = blasts[i].position;
  b.tick_word = blasts[i].tick_word;
  b.hit = blasts[i].hit;
  b.shield_word = blasts[i].shield_word;
  b.kind = blasts[i].kind;
  b.tick_fraction = blasts[i].tick_fraction;
  b.reserved_b[0] = 0u;
  b.reserved_b[1] = 0u;
  return b;
}

bool has_pose(uint row) { return row < uint(poses.length()); }

Pose load_pose(uint i) {
  Pose p;
  for (int k = 0; k < 4; ++k) {
    p.position[k] = poses[i].position[k];
    p.rotation[k] = poses[i].rotation[k];
  }
  return p;
}
