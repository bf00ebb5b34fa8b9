// The decisions of the cull pass that the CPU shares with its kernels: which tier an object is
// drawn at and how it fades into the next, which mounted parts it shows and at which tier, where
// a mounted part or a mesh node lies, how a turret turns toward its target, and where a missile
// is drawn and how hard it burns.
//
//   cull_threshold(raw, kind, k, bias, min_size)    a tier's threshold as the choice compares it
//   keeps_coarser(biased, threshold)                 move on to tier k + 1
//   fade_level(biased, threshold)                    0 … 127, or -1 outside the cross-fade band
//   partner_fade(word)                               the complementary dither of the fade partner
//   mount_tier(mounted, drawn) / mount_demand(wanted, mounted)
//   compose(pose, model_pose, extra_rotation)        a node's or a mount's drawn pose
//   aim_target(direction, arc) / aim_toward(current, target, half_arc, step) / aim_rotation(angles)
//   missile_offset / missile_rotation / missile_fade (missile_burn comes from lights.hpp)
//
// The loops over a kind's tiers and groups live with their callers (the kernels read the rows
// from their buffers, the CPU reference from vectors); everything they compute per step is here.
#ifndef VEY_SHADER_COMMON_CULL
#define VEY_SHADER_COMMON_CULL

#ifdef __cplusplus
#include <cstddef>
#endif
#include "shader-common/src/kinds.hpp"
#include "shader-common/src/lights.hpp"

VEY_BEGIN

// 5 words, one per object (ships, then placed objects, then missiles): | 0 kind + 1 (0: not drawn)
// | 4 drawn tier | 8 fade tier + 1 (0: none) | 12 fade word | 16 shown mount groups |
struct CullDecision {
  uint kind_word;
  uint drawn_tier;
  uint fade_tier_word;
  uint fade;
  uint shown_groups;
};

// 2 words, one per tier row: | 0 instance count | 4 first visible row |
struct CullBucket {
  uint count;
  uint first_visible;
};

// 12 words, one per drawn node or impostor: | 0 pose | 32 fade tier | 36 drawn tier | 40 fade word |
// 44 near word |
struct VisibleInstance {
  Pose pose;
  uint fade_tier;
  uint drawn_tier;
  uint fade;
  uint near;
};

// 4 words: | 0 seconds since the last aim step | 4 step counter | 8 part count | 12 zero |
struct AimParams {
  float elapsed;
  uint step;
  uint part_count;
  uint reserved;
};

// The part, missile and chain rows are the missile mirror's (missiles.hpp).

// The aim angles of a turret (radians).
struct AimAngles {
  float yaw;
  float pitch;
};

const uint kNoFadeLevel = 0xFFFFFFFFu;
const uint kMissileFadeFlag = 65536u;  // bit 16 of a missile's fade word

// The threshold of tier k as the tier choice compares it: a kind with impostor and dot tiers keeps
// its meshes out of the smallest sizes, and no tier changes below the minimum size.
VEY_FN float cull_threshold(float raw, KindRow kind, uint k, float bias, float min_size) {
  VEY_PRECISE float t = raw;
  if (kind.mesh_tiers + 2u == kind.tier_count && k < kind.mesh_tiers) {
    VEY_PRECISE float floor_mesh = 0.05f * bias;
    t = t < floor_mesh ? floor_mesh : t;
  }
  VEY_PRECISE float floor_any = min_size * bias;
  t = t < floor_any ? floor_any : t;
  return t;
}

// The object's projected size: its radius over its distance, in units of the view's height.
VEY_FN float cull_size(float radius, float distance, float projection_scale) {
  VEY_PRECISE float d = distance > 0.001f ? distance : 0.001f;
  VEY_PRECISE float s = radius / d * projection_scale;
  return s;
}

// True when an object of this biased size moves on from the tier of this threshold to the next.
VEY_FN bool keeps_coarser(float biased, float threshold) {
  VEY_PRECISE float edge = 0.9f * threshold;
  return biased <= edge;
}

// Inside the cross-fade band around a threshold: the fade level 0 … 127 (0 at the band's coarse
// edge); kNoFadeLevel outside it.
VEY_FN uint fade_level(float biased, float threshold) {
  VEY_PRECISE float low = 0.9f * threshold;
  VEY_PRECISE float high = 1.1f * threshold;
  if (!(biased > low && biased < high)) return kNoFadeLevel;
  VEY_PRECISE float blend = (biased - low) / (0.2f * threshold);
  blend = blend > 0.0f ? (blend < 1.0f ? blend : 1.0f) : 0.0f;
  VEY_PRECISE float level = floor(blend * 127.0f + 0.5f);
  return saturating_u32(level);
}

// The tier drawn: the chosen one, but never finer than the kind has resident.
VEY_FN uint drawn_tier_of(KindRow kind, uint chosen) { return max(kind.drawn_tier, chosen); }

// A fade partner is drawn only where the kind has its tier resident and it is another tier.
VEY_FN bool fade_usable(KindRow kind, uint partner, uint drawn) { return partner >= kind.drawn_tier && partner != drawn; }

// Whether a mount group of this size factor is big enough on screen to draw.
VEY_FN bool group_shown(float size, float factor, float viewport_height) {
  VEY_PRECISE float pixels = size * factor * viewport_height;
  return pixels >= 1.0f;
}

// The tier a mounted part is drawn at: its own resident tier or the hull's, whichever is coarser,
// within its meshes. Only for a mounted kind with mesh tiers.
VEY_FN uint mount_tier(KindRow mounted, uint drawn) {
  uint t = max(mounted.drawn_tier, drawn);
  return min(t, mounted.mesh_tiers - 1u);
}

// The residency a mounted kind is asked for by a hull that wants tier `wanted`.
VEY_FN uint mount_demand(uint wanted, KindRow mounted) { return min(wanted, mounted.mesh_tiers - 1u); }

// Visible rows an entry at `tier` fills: one per node for a mesh tier, one otherwise.
VEY_FN uint entry_rows(KindRow kind, uint tier) { return tier < kind.mesh_tiers ? kind.pose_count : 1u; }

// The fade partner's word: its seven fade bits count down where the drawn tier's count up, bit 7
// flipped, so the two tiers dither complementarily; the bits above are kept.
VEY_FN uint partner_fade(uint fade) {
  uint low = fade & 127u;
  return ((fade & ~255u) | ((fade & 128u) ^ 128u)) | (127u - low);
}

// The near word of an object: 16384 and the near fields when it is one of the view's near objects.
VEY_FN uint near_word(uint object, uint near_1, uint near_2, uint word_1, uint word_2) {
  if (object == near_1) return 16384u | (word_1 & 16383u);
  if (object == near_2) return 16384u | (word_2 & 16383u);
  return 0u;
}

VEY_FN vec4 model_rotation(ModelPose m) { return vec4(m.rotation[0], m.rotation[1], m.rotation[2], m.rotation[3]); }

VEY_FN Pose pose_of(vec3 position, float scale, vec4 rotation) {
  Pose p;
  p.position[0] = position.x;
  p.position[1] = position.y;
  p.position[2] = position.z;
  p.position[3] = scale;
  p.rotation[0] = rotation.x;
  p.rotation[1] = rotation.y;
  p.rotation[2] = rotation.z;
  p.rotation[3] = rotation.w;
  return p;
}

// A model-space pose placed by its parent's pose, then turned by `extra` in its own frame (the
// identity for a node, the aim rotation for a turret): the translation is scaled by the parent.
VEY_FN Pose compose(Pose parent, ModelPose child, vec4 extra) {
  vec4 r = pose_rotation(parent);
  VEY_PRECISE float s = parent.position[3];
  VEY_PRECISE vec3 t = vec3(child.translation.x * s, child.translation.y * s, child.translation.z * s);
  vec3 turned_t = rotate(r, t);
  VEY_PRECISE vec3 at = vec3(parent.position[0] + turned_t.x, parent.position[1] + turned_t.y,
                             parent.position[2] + turned_t.z);
  VEY_PRECISE float scale = s * child.scale;
  vec4 q = hamilton(hamilton(r, model_rotation(child)), extra);
  return pose_of(at, scale, q);
}

// Metres from the camera's grid position to a grid position moved by `offset` metres.
VEY_FN vec3 relative_metres(GridPos p, GridPos origin, vec3 offset) {
  VEY_PRECISE vec3 m = vec3(float(wrapping_sub(p.x, origin.x)) * kMetresPerGridStep + offset.x,
                            float(wrapping_sub(p.y, origin.y)) * kMetresPerGridStep + offset.y,
                            float(wrapping_sub(p.z, origin.z)) * kMetresPerGridStep + offset.z);
  return m;
}

// The centre of a kind's bounding sphere on a placed pose, its model offset scaled by `scale`.
VEY_FN vec3 sphere_centre(Pose pose, Float3 centre, float scale) {
  VEY_PRECISE vec3 local = vec3(centre.x * scale, centre.y * scale, centre.z * scale);
  vec3 turned_local = rotate(pose_rotation(pose), local);
  VEY_PRECISE vec3 c = vec3(pose.position[0] + turned_local.x, pose.position[1] + turned_local.y,
                            pose.position[2] + turned_local.z);
  return c;
}

// The frustum test of a bounding sphere: inside unless some plane has its centre more than the
// radius behind it. `planes` are (a, b, c, d) with a unit normal.
VEY_FN bool plane_keeps(vec4 plane, vec3 centre, float radius) {
  VEY_PRECISE float d = ((plane.x * centre.x + plane.y * centre.y) + plane.z * centre.z) + plane.w;
  return d >= -radius;
}

// An angle limited to [lo, hi]; one that is not a number takes the lower limit.
VEY_FN float limited(float a, float lo, float hi) {
  if (isnan(a)) return lo;
  return a < lo ? lo : (a > hi ? hi : a);
}

// The turret's rotation for aim angles: a turn about y by the yaw after one about z by the pitch.
VEY_FN vec4 aim_rotation(AimAngles a) {
  VEY_PRECISE float sy = sin(a.yaw * 0.5f);
  VEY_PRECISE float cy = cos(a.yaw * 0.5f);
  VEY_PRECISE float sp = sin(a.pitch * 0.5f);
  VEY_PRECISE float cp = cos(a.pitch * 0.5f);
  VEY_PRECISE vec4 q = vec4(sy * sp, sy * cp, cy * sp, cy * cp);
  return q;
}

// The angles of the direction a rotation turns the x axis to.
VEY_FN AimAngles aim_angles_of(vec3 f) {
  AimAngles a;
  a.yaw = atan(-f.z, f.x);
  VEY_PRECISE float across = sqrt(f.x * f.x + f.z * f.z);
  a.pitch = atan(f.y, across);
  return a;
}

// The angles toward a direction in the mount's frame, limited to the mount's arcs. The caller
// has checked that the direction is not zero.
VEY_FN AimAngles aim_target(vec3 direction, MountArc arc) {
  AimAngles a = aim_angles_of(direction);
  a.yaw = limited(a.yaw, -arc.yaw_half_arc, arc.yaw_half_arc);
  a.pitch = limited(a.pitch, arc.pitch_low, arc.pitch_high);
  return a;
}

// One aim step from the current angles toward the target: whole when the turn is at most `step`
// radians (yaw and pitch together), else `step` along it. A turret whose yaw goes all round turns
// the short way.
VEY_FN AimAngles aim_toward(AimAngles current, AimAngles target, float half_arc, float step) {
  VEY_PRECISE float dy = target.yaw - current.yaw;
  VEY_PRECISE float dp = target.pitch - current.pitch;
  if (half_arc >= 3.14159265f) {
    if (dy > 3.14159265f) dy = dy - 6.28318531f;
    if (dy < -3.14159265f) dy = dy + 6.28318531f;
  }
  VEY_PRECISE float len = sqrt(dy * dy + dp * dp);
  if (!(len > step)) return target;
  VEY_PRECISE float cut = step / len;
  AimAngles a;
  a.yaw = current.yaw + dy * cut;
  a.pitch = current.pitch + dp * cut;
  return a;
}

// The direction from a mount to a target, in the mount's frame.
VEY_FN vec3 mount_direction(Pose mount, vec3 target) {
  VEY_PRECISE vec3 d = vec3(target.x - mount.position[0], target.y - mount.position[1], target.z - mount.position[2]);
  return rotate(conjugate(pose_rotation(mount)), d);
}

// A turret's new aim rotation toward a direction (not zero): snapped there, or turned at most
// `step` radians from where the current rotation points.
VEY_FN vec4 aim_turn(vec4 current, bool snap, vec3 direction, MountArc arc, float step) {
  AimAngles target = aim_target(direction, arc);
  if (snap) return aim_rotation(target);
  AimAngles now = aim_angles_of(rotate(current, vec3(1.0f, 0.0f, 0.0f)));
  return aim_rotation(aim_toward(now, target, arc.yaw_half_arc, step));
}

// The aim rotation a mounted part is drawn with: a part never aimed (a zero rotation) looks ahead.
VEY_FN vec4 aim_or_ahead(vec4 q) {
  VEY_PRECISE float l = ((q.x * q.x + q.y * q.y) + q.z * q.z) + q.w * q.w;
  if (l > 0.0f) return q;
  return vec4(0.0f, 0.0f, 0.0f, 1.0f);
}

// The step stamp an aim step before this one left.
VEY_FN uint previous_step(uint step) { return step == 1u ? 0xFFFFFFFFu : step - 1u; }

// The missile's metres from its row position at the render time: back along its velocity before
// the row's tick, along the step offset during the tick after it, the whole offset later.
// Takes the row's tick, velocity and step offset (the GPU reads them field by field).
VEY_FN vec3 missile_offset(uint row_tick, Float3 velocity, Float3 step_offset, uint tick, float fraction) {
  VEY_PRECISE float t = float(int(row_tick - tick)) - fraction;
  if (t < 0.0f) {
    VEY_PRECISE float s = -t * 0.05f;
    VEY_PRECISE vec3 back = vec3(velocity.x * s, velocity.y * s, velocity.z * s);
    return back;
  }
  if (t > 1.0f) return vec3_of(step_offset);
  VEY_PRECISE vec3 part = vec3(step_offset.x * t, step_offset.y * t, step_offset.z * t);
  return part;
}

// The rotation that turns the x axis onto the velocity's direction.
VEY_FN vec4 missile_rotation(Float3 velocity) {
  vec3 d = unit_or_zero(vec3_of(velocity));
  if (is_zero3(d) || d.x >= 1.0f) return vec4(0.0f, 0.0f, 0.0f, 1.0f);
  VEY_PRECISE float w = 1.0f + d.x;
  if (!(w > 1e-6f)) return vec4(0.0f, 1.0f, 0.0f, 0.0f);
  return normalized_quaternion(vec4(0.0f, -d.z, d.y, w));
}

// The burn as the byte the fade word carries: round(255 × clamp(burn, 0, 1)).
VEY_FN uint burn_byte(float burn) {
  VEY_PRECISE float b = burn > 0.0f ? (burn < 1.0f ? burn : 1.0f) : 0.0f;
  return saturating_u32(rint(b * 255.0f));
}

// A missile's fade word: the fade in bits 0–7, its burn byte in bits 8–15 and bit 16 set.
VEY_FN uint missile_fade(uint fade, uint burn) { return (kMissileFadeFlag | (burn << 8)) | (fade & 255u); }

#ifdef __cplusplus
static_assert(sizeof(CullDecision) == 20);
static_assert(sizeof(CullBucket) == 8);
static_assert(sizeof(VisibleInstance) == 48 && offsetof(VisibleInstance, near) == 44);
static_assert(sizeof(AimParams) == 16);
#endif

VEY_END

#endif
