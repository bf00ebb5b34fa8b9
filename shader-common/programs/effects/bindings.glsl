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

bool has_ship(uint row) { return row < effect_params.ship_rows && row < uint(ships.length()); }

bool has_effect_kind(uint kind_word) { return kind_word != 0u && kind_word - 1u < uint(effect_kinds.length()); }
bool has_kind_row(uint kind_word) { return kind_word != 0u && kind_word - 1u < uint(kind_rows.length()); }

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

#include "shader-common/programs/common/pose_rows.glsl"
#include "shader-common/programs/common/scene_rows.glsl"
