// The per-kind tables of the installed model kinds, as the cull, lights and effects programs read
// them. Rows of one kind are contiguous and follow the kinds' order; the last kind row is the
// fallback kind, a 50 m sphere drawn only as its dot.
//
//   KindRow        64 B  one per kind, then the fallback
//   TierRow         8 B  each kind's mesh tiers, its impostor tier when it has one, its dot tier
//   MountGroupRow  16 B  turrets of one model on a kind
//   ModelPose      32 B  node poses of every kind, then turret poses
//   MountArc       16 B  one per model pose (zero for node poses)
//   EffectKindRow 128 B  engines, plume and ribbon of a kind
//   EngineRow      32 B  each kind's engines, then its thrusters
//
// `ModelPose` is a pose in a kind's model space (translation, scale, rotation); the drawn `Pose`
// of view.hpp is another record.
#ifndef VEY_SHADER_COMMON_KINDS
#define VEY_SHADER_COMMON_KINDS

#ifdef __cplusplus
#include <cstddef>
#endif
#include "shader-common/src/prelude.hpp"
#include "shader-common/src/ribbon.hpp"
#include "shader-common/src/view.hpp"

VEY_BEGIN

// 16 words: | 0 centre | 12 radius | 16 first_tier | 20 tier_count | 24 drawn_tier | 28 first_pose |
// 32 pose_count | 36 first_group | 40 group_count | 44 reach | 48 mesh_tiers | 52..63 zero |
struct KindRow {
  Float3 centre;      // of the mesh's bounding sphere, model space
  float radius;       // the mesh's bounding radius
  uint first_tier;    // the kind's first tier row
  uint tier_count;    // mesh tiers, the impostor tier when there is one, the dot tier
  uint drawn_tier;    // the finest mesh tier the GPU may draw
  uint first_pose;    // the kind's first node pose
  uint pose_count;    // the mesh's node count
  uint first_group;
  uint group_count;
  float reach;        // the radius raised to the furthest turret's reach
  uint mesh_tiers;
  uint reserved[3];
};

// 2 words: | 0 threshold | 4 kind |
struct TierRow {
  float threshold;
  uint kind;
};

// 4 words: | 0 turret model's kind | 4 model radius / hull radius | 8 first turret pose | 12 count |
struct MountGroupRow {
  uint kind;
  float scale;
  uint first_pose;
  uint count;
};

// 8 words: | 0 translation | 12 scale | 16 rotation (unit quaternion x, y, z, w) |
struct ModelPose {
  Float3 translation;
  float scale;
  float rotation[4];
};

// 4 words: | 0 yaw half-arc | 4 pitch low | 8 pitch high | 12 zero |
struct MountArc {
  float yaw_half_arc;
  float pitch_low;
  float pitch_high;
  uint reserved;
};

// 32 words: | 0 semi_axes | 12 first_engine | 16 plume_colour | 28 engine_count | 32 plume_length |
// 36 thruster_count | 40, 44 zero | 48 trail_origin | 60 zero | 64 trail_direction | 76 zero |
// 80 ribbon (48 bytes) |. Bytes 48..127 are zero for a kind without both a ribbon and an engine.
struct EffectKindRow {
  Float3 semi_axes;
  uint first_engine;
  Float3 plume_colour;  // colour × strength
  uint engine_count;
  float plume_length;
  uint thruster_count;  // their rows follow the engines'
  uint reserved_a[2];
  Float3 trail_origin;
  uint reserved_b;
  Float3 trail_direction;
  uint reserved_c;
  RibbonLook ribbon;
};

// 8 words: | 0 position | 12 size | 16 direction (the mount's rotation applied to +x) | 28 zero |
struct EngineRow {
  Float3 position;
  float size;
  Float3 direction;
  uint reserved;
};

// The kind's last tier: the one drawn as a dot.
VEY_FN uint dot_tier(KindRow row) { return dot_tier(row.tier_count); }

#ifdef __cplusplus
static_assert(sizeof(KindRow) == 64 && offsetof(KindRow, radius) == 12 && offsetof(KindRow, drawn_tier) == 24 &&
              offsetof(KindRow, reach) == 44 && offsetof(KindRow, mesh_tiers) == 48);
static_assert(sizeof(TierRow) == 8 && offsetof(TierRow, kind) == 4);
static_assert(sizeof(MountGroupRow) == 16 && offsetof(MountGroupRow, scale) == 4 && offsetof(MountGroupRow, count) == 12);
static_assert(sizeof(ModelPose) == 32 && offsetof(ModelPose, scale) == 12 && offsetof(ModelPose, rotation) == 16);
static_assert(sizeof(MountArc) == 16 && offsetof(MountArc, pitch_high) == 8);
static_assert(sizeof(EffectKindRow) == 128 && offsetof(EffectKindRow, first_engine) == 12 &&
              offsetof(EffectKindRow, plume_colour) == 16 && offsetof(EffectKindRow, engine_count) == 28 &&
              offsetof(EffectKindRow, plume_length) == 32 && offsetof(EffectKindRow, thruster_count) == 36 &&
              offsetof(EffectKindRow, trail_origin) == 48 && offsetof(EffectKindRow, trail_direction) == 64 &&
              offsetof(EffectKindRow, ribbon) == 80);
static_assert(sizeof(EngineRow) == 32 && offsetof(EngineRow, size) == 12 && offsetof(EngineRow, direction) == 16);
#endif

VEY_END

#endif
