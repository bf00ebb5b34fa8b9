// The rows of the missile mirror: what the CPU books upload and the missile, cull, lights and
// rounds programs read and write. A row is a wire format between the CPU and the GPU, so every
// offset below is fixed and checked.
//
//   MotionForm                       a ship's motion as the GPU flies it (the first 96 bytes of a ShipRow)
//   MissileRow / ChainRow            one missile, one salvo (chain)
//   MissilePatch / BlastRow          a missile's end, and the blast it leaves
//   VolleySum                        a chain's live missiles, summed on the GPU for the volley list
//   FiringRow / RoundLatch           a point-defence firing, and the rounds it has fired
//   PartRow                          a turret part's aim
//   MirrorParams                     one step's parameters
//   MissileUpload / ChainUpload / MemberUpload   a row and the slot it goes to
//
//   missile_row(state, tick, chain_word)     a row from a missile's flight state, no motion block
//   set_motion_block(row, launch_state)      the launcher's state at the launch, for the guidance window
//   missile_state_of(row) / launch_state_of(row)   the reverse
//   motion_form(start_tick, segment)         a motion segment in the GPU motion form
//   target_motion_of(form) / chain_target(chain, …)   what a chain's missiles fly at in a step
//   grid_valid(p) / step_row(row, flight, …)          one tick of a missile row, as the mirror steps it
//   step_row_ticks(row, flight, ticks, …)             the same, the flight's ticks worked out once
//   walk_back(row, tick) / drawn_offset(row, …)       a row's place at an earlier tick or a drawn time
//   cleared_row() / patch_blasts(kind, phase, …)      what a patch leaves: a free row and its blasts
//   round_latch(firing, n, shooter, target, …)        round n of a firing: its start and velocity
//   newest_round / round_number / round_fire_time   which rounds a firing has fired, and when
//   lead_time(d, v, speed)                   when a round at `speed` meets a target at d moving at v
//
// A row names another row by row + 1, 0 for none. Ticks are the low 32 bits of a tick.
#ifndef VEY_SHADER_COMMON_MISSILES
#define VEY_SHADER_COMMON_MISSILES

#ifdef __cplusplus
#include <cstddef>
#endif
#include "shader-common/src/missile.hpp"
#include "shader-common/src/view.hpp"

VEY_BEGIN

// 24 words, the first 96 bytes of a ShipRow:
// | 0 position | 12 start tick | 16 velocity (1/64 m/s) | 28 kind word | 32 acceleration (1/256 m/s²) |
// | 44 smoothing tick | 48 orientation (three components, largest index) | 64 angular velocity |
// | 76 smoothing fraction | 80 angular acceleration | 92 live word (1 = live) |
struct MotionForm {
  GridPos position;
  uint start_tick;
  VEY_FIXED(ShipVelocity) velocity;
  uint kind_word;
  VEY_FIXED(ShipAcceleration) acceleration;
  uint smoothing_tick;
  Orientation orientation;
  VEY_FIXED(ShipAngularVelocity) angular_velocity;
  float smoothing_fraction;
  VEY_FIXED(ShipAngularAcceleration) angular_acceleration;
  uint live;
};

// 40 words:
// | 0 position at the row's tick | 12 row tick | 16 velocity (m/s) | 28 phase |
// | 32 offset back to the previous tick (m; the GPU writes it) | 44 fuel (first guidance word) |
// | 48 launch tick (first timing word) | 52 expiry tick (second guidance word) | 56 chain row + 1 (0: a free row) | 60 motion block flag |
// | 64 motion block: launcher position, zero | 80 velocity, zero | 96 orientation (x, y, z, w) |
// | 112 angular velocity, zero | 128 semi-axes, zero | 144 wrap axis, zero |
// Without a motion block the block is zero but for the orientation's w, 1.
struct MissileRow {
  GridPos position;
  uint row_tick;
  Float3 velocity;
  uint phase;
  Float3 step_offset;
  float fuel;
  uint start_tick;
  uint expiry_tick;
  uint chain_word;
  uint has_motion;
  GridPos launcher_position;
  uint reserved_b;
  Float3 launcher_velocity;
  uint reserved_c;
  Float4 launcher_orientation;
  Float3 angular_velocity;
  uint reserved_d;
  Float3 semi_axes;
  uint reserved_e;
  Float3 wrap_axis;
  uint reserved_f;
};

const uint kTargetNone = 0u;
const uint kTargetShip = 1u;
const uint kTargetMotion = 2u;

// 48 words:
// | 0 target motion (MotionForm) | 96 flight (MissileFlight) | 152 target ship row + 1 |
// | 156 target kind (0 none, 1 ship, 2 motion) | 160 origin (the volley sums' reference) | 172 team |
// | 176 missile model kind + 1 | 180 first member row | 184 member rows reserved (a power of two) | 188 zero |
struct ChainRow {
  MotionForm target;
  MissileFlight flight;
  uint target_word;
  uint target_kind;
  GridPos origin;
  uint team;
  uint kind_word;
  uint member_base;
  uint member_rows;
  uint reserved;
};

// The patch kinds: 0 marks a missile without ending it; 1 to 4 end it.
const uint kPatchMark = 0u;

// 4 words: | 0 missile row | 4 patch kind (0 to 4) | 8 first blast row | 12 patch tick |
struct MissilePatch {
  uint slot;
  uint kind;
  uint blast_slot;
  uint tick;
};

// 8 words: | 0 position at the patch tick | 12 tick | 16 chain row + 1 | 20 blast kind (0 ball, 1 flash,
// 2 empty) | 24, 28 zero |
struct BlastRow {
  GridPos position;
  uint tick;
  uint chain_word;
  uint kind;
  uint reserved[2];
};

// 8 words: | 0 mean offset of the chain's live missiles from its origin (m) | 12 missiles summed |
// | 16 mean velocity (m/s) | 28 zero |. All zero when none was summed.
struct VolleySum {
  Float3 mean_offset;
  uint count;
  Float3 mean_velocity;
  uint reserved;
};

// 12 words:
// | 0 muzzle offset in the shooter's frame (m) | 12 shooter ship row + 1 | 16 target missile row + 1 |
// | 20 start tick | 24 end tick (start − 2^31 while open) | 28 interval between rounds (s) |
// | 32 flight time of a round (s) | 36 shield ship row + 1 | 40 generation | 44 shield flag (team bit) |
struct FiringRow {
  Float3 muzzle;
  uint shooter_word;
  uint missile_word;
  uint start_tick;
  uint end_tick;
  float interval_s;
  float flight_s;
  uint shield_word;
  uint generation;
  uint shield_flag;
};

// 8 words: | 0 start position | 12 round number + 1 | 16 velocity (m/s) | 28 the firing's generation |
struct RoundLatch {
  GridPos start;
  uint number_word;
  Float3 velocity;
  uint generation;
};

// 8 words: | 0 aim rotation (relative to the mount) | 16 step stamp | 20 ship row + 1 | 24, 28 kept |
struct PartRow {
  float rotation[4];
  uint stamp;
  uint ship_word;
  uint kept[2];
};

// 8 words, one slot of "mirror params": | 0 the tick this slot steps to | 4 render tick |
// | 8 render fraction | 12 missile rows | 16 chain rows | 20 firing rows |
// | 24 planned steps the dispatch that binds this slot takes (0 counts as 1) |
// | 28 1 when that step dispatch also sums the volleys once every row is stepped, else 0 |
struct MirrorParams {
  uint tick;
  uint now;
  float fraction;
  uint missile_rows;
  uint chain_rows;
  uint firing_rows;
  uint steps;
  uint then_sums;
};

// A row and the slot it goes to; the three words after the slot keep a 16-byte stride.
struct MissileUpload {
  MissileRow row;
  uint slot;
  uint reserved[3];
};
struct ChainUpload {
  ChainRow row;
  uint slot;
  uint reserved[3];
};
// | 0 member row | 4 missile row + 1, 0 for empty |
struct MemberUpload {
  uint slot;
  uint value;
};

#ifdef __cplusplus
static_assert(sizeof(MotionForm) == 96 && offsetof(MotionForm, orientation) == 48 && offsetof(MotionForm, live) == 92);
static_assert(sizeof(MissileRow) == 160 && offsetof(MissileRow, phase) == 28 && offsetof(MissileRow, fuel) == 44 &&
              offsetof(MissileRow, start_tick) == 48 && offsetof(MissileRow, expiry_tick) == 52 &&
              offsetof(MissileRow, chain_word) == 56 && offsetof(MissileRow, has_motion) == 60 &&
              offsetof(MissileRow, launcher_position) == 64 && offsetof(MissileRow, launcher_velocity) == 80 &&
              offsetof(MissileRow, launcher_orientation) == 96 && offsetof(MissileRow, angular_velocity) == 112 &&
              offsetof(MissileRow, semi_axes) == 128 && offsetof(MissileRow, wrap_axis) == 144);
static_assert(sizeof(ChainRow) == 192 && offsetof(ChainRow, flight) == 96 && offsetof(ChainRow, target_word) == 152 &&
              offsetof(ChainRow, target_kind) == 156 && offsetof(ChainRow, origin) == 160 &&
              offsetof(ChainRow, team) == 172 && offsetof(ChainRow, kind_word) == 176 &&
              offsetof(ChainRow, member_base) == 180 && offsetof(ChainRow, member_rows) == 184);
static_assert(sizeof(MissilePatch) == 16 && offsetof(MissilePatch, tick) == 12);
static_assert(sizeof(BlastRow) == 32 && offsetof(BlastRow, chain_word) == 16 && offsetof(BlastRow, kind) == 20);
static_assert(sizeof(VolleySum) == 32 && offsetof(VolleySum, count) == 12 && offsetof(VolleySum, mean_velocity) == 16);
static_assert(sizeof(FiringRow) == 48 && offsetof(FiringRow, shooter_word) == 12 &&
              offsetof(FiringRow, missile_word) == 16 && offsetof(FiringRow, start_tick) == 20 &&
              offsetof(FiringRow, interval_s) == 28 && offsetof(FiringRow, shield_word) == 36 &&
              offsetof(FiringRow, generation) == 40 && offsetof(FiringRow, shield_flag) == 44);
static_assert(sizeof(RoundLatch) == 32 && offsetof(RoundLatch, number_word) == 12 &&
              offsetof(RoundLatch, generation) == 28);
static_assert(sizeof(PartRow) == 32 && offsetof(PartRow, ship_word) == 20);
static_assert(sizeof(MirrorParams) == 32 && offsetof(MirrorParams, firing_rows) == 20 &&
              offsetof(MirrorParams, steps) == 24 && offsetof(MirrorParams, then_sums) == 28);
static_assert(sizeof(MissileUpload) == 176 && offsetof(MissileUpload, slot) == 160);
static_assert(sizeof(ChainUpload) == 208 && offsetof(ChainUpload, slot) == 192);
static_assert(sizeof(MemberUpload) == 8);
#endif

// The motion form with no motion: zeros, read as the identity orientation.
VEY_FN MotionForm still_motion_form() {
  MotionForm m;
  m.position = GridPos(0, 0, 0);
  m.start_tick = 0u;
  m.velocity = VEY_FIXED(ShipVelocity)(0, 0, 0);
  m.kind_word = 0u;
  m.acceleration = VEY_FIXED(ShipAcceleration)(0, 0, 0);
  m.smoothing_tick = 0u;
  m.orientation.components[0] = 0;
  m.orientation.components[1] = 0;
  m.orientation.components[2] = 0;
  m.orientation.largest = 3u;
  m.angular_velocity = VEY_FIXED(ShipAngularVelocity)(0, 0, 0);
  m.smoothing_fraction = 0.0f;
  m.angular_acceleration = VEY_FIXED(ShipAngularAcceleration)(0, 0, 0);
  m.live = 0u;
  return m;
}

// The first 96 bytes of a ship row.
VEY_FN MotionForm motion_form_of(ShipRow row) {
  MotionForm m;
  m.position = row.position;
  m.start_tick = row.start_tick;
  m.velocity = row.velocity;
  m.kind_word = row.kind_word;
  m.acceleration = row.acceleration;
  m.smoothing_tick = row.smoothing_tick;
  m.orientation = row.orientation;
  m.angular_velocity = row.angular_velocity;
  m.smoothing_fraction = row.smoothing_fraction;
  m.angular_acceleration = row.angular_acceleration;
  m.live = row.live;
  return m;
}

// A motion segment from its start tick, as a live ship row without kind or smoothing holds it.
VEY_FN MotionForm motion_form(uint start_tick, MotionSegment segment) {
  MotionForm m = still_motion_form();
  m.position = segment.position;
  m.start_tick = start_tick;
  m.velocity = segment.velocity;
  m.acceleration = segment.acceleration;
  m.orientation = segment.orientation;
  m.angular_velocity = segment.angular_velocity;
  m.angular_acceleration = segment.angular_acceleration;
  m.live = 1u;
  return m;
}

// A missile's row from its flight state at `row_tick`, without a motion block.
VEY_FN MissileRow missile_row(MissileState m, uint row_tick, uint chain_word) {
  MissileRow r;
  r.position = m.position;
  r.row_tick = row_tick;
  r.velocity = m.velocity;
  r.phase = m.phase;
  r.step_offset = float3_of(vec3(0.0f, 0.0f, 0.0f));
  r.fuel = m.fuel;
  r.start_tick = m.launch_tick;
  r.expiry_tick = m.expiry_tick;
  r.chain_word = chain_word;
  r.has_motion = 0u;
  r.launcher_position = GridPos(0, 0, 0);
  r.reserved_b = 0u;
  r.launcher_velocity = float3_of(vec3(0.0f, 0.0f, 0.0f));
  r.reserved_c = 0u;
  r.launcher_orientation = float4_of(vec4(0.0f, 0.0f, 0.0f, 1.0f));
  r.angular_velocity = float3_of(vec3(0.0f, 0.0f, 0.0f));
  r.reserved_d = 0u;
  r.semi_axes = float3_of(vec3(0.0f, 0.0f, 0.0f));
  r.reserved_e = 0u;
  r.wrap_axis = float3_of(vec3(0.0f, 0.0f, 0.0f));
  r.reserved_f = 0u;
  return r;
}

// The launcher's state at the launch, which shapes the missile's flight inside the guidance window.
VEY_FN void set_motion_block(VEY_INOUT(MissileRow) r, LaunchState ls) {
  r.has_motion = 1u;
  r.launcher_position = ls.position;
  r.launcher_velocity = ls.velocity;
  r.launcher_orientation = ls.orientation;
  r.angular_velocity = ls.angular_velocity;
  r.semi_axes = ls.semi_axes;
  r.wrap_axis = ls.wrap_axis;
}

VEY_FN MissileState missile_state_of(MissileRow r) {
  MissileState m;
  m.phase = r.phase;
  m.position = r.position;
  m.velocity = r.velocity;
  m.fuel = r.fuel;
  m.launch_tick = r.start_tick;
  m.expiry_tick = r.expiry_tick;
  return m;
}

VEY_FN LaunchState launch_state_of(MissileRow r) {
  LaunchState ls;
  ls.orientation = r.launcher_orientation;
  ls.position = r.launcher_position;
  ls.velocity = r.launcher_velocity;
  ls.angular_velocity = r.angular_velocity;
  ls.semi_axes = r.semi_axes;
  ls.wrap_axis = r.wrap_axis;
  return ls;
}

// The segment that a motion form holds, from its start tick (its smoothing is for drawing only).
VEY_FN TargetMotion target_motion_of(MotionForm f) {
  TargetMotion t;
  t.start_tick = f.start_tick;
  t.segment.orientation = f.orientation;
  t.segment.position = f.position;
  t.segment.velocity = f.velocity;
  t.segment.acceleration = f.acceleration;
  t.segment.angular_velocity = f.angular_velocity;
  t.segment.angular_acceleration = f.angular_acceleration;
  return t;
}

// What a chain's missiles fly at: its own motion (target kind 2), the ship row it names while that
// row is live (kind 1; `ship` is that row, read only when `has_ship`), else nothing.
VEY_FN bool chain_target(ChainRow c, bool has_ship, ShipRow ship, VEY_OUT(TargetMotion) target) {
  target = target_motion_of(c.target);
  if (c.target_kind == kTargetMotion) return true;
  if (c.target_kind == kTargetShip && has_ship && ship.live == 1u) {
    target = target_motion_of(motion_form_of(ship));
    return true;
  }
  return false;
}

VEY_FN bool grid_valid(GridPos p) {
  return grid_coordinate_valid(p.x) && grid_coordinate_valid(p.y) && grid_coordinate_valid(p.z);
}

// One tick of a missile row, from its row tick to the next, by the shared guidance step with the
// row's launcher state (which the step reads only inside the guidance window). The back offset
// becomes the metres from the new position back to the old one. A step that fails (the target's
// motion cannot be evaluated, or the missile would leave the grid) leaves the missile as it was,
// as the guidance step does on the CPU: only the tick advances, and the back offset is zero, so
// the missile is drawn standing. True when the step failed. The first timing word, the chain word
// and the motion block never change here.
// step_row_ticks is the same step with the flight's whole ticks (flight_ticks(f)) worked out by a
// caller that steps many ticks of one flight.
VEY_FN bool step_row_ticks(VEY_INOUT(MissileRow) r, VEY_IN(MissileFlight) f, VEY_IN(FlightTicks) ticks, bool has_target,
                           VEY_IN(TargetMotion) target) {
  MissileState m = missile_state_of(r);
  LaunchState ls = launch_state_of(r);
  uint tick = r.row_tick + 1u;
  bool shaped = false;
  TargetAt none;
  none.position = GridPos(0, 0, 0);
  none.velocity = vec3(0.0f, 0.0f, 0.0f);
  none.on_grid = false;
  bool failed = missile_step_given(m, f, ticks, has_target, target, r.has_motion != 0u, ls, false,
                                   vec4(0.0f, 0.0f, 0.0f, 0.0f), false, none, tick, shaped);
  r.row_tick = tick;
  if (failed) {
    r.step_offset = float3_of(vec3(0.0f, 0.0f, 0.0f));
    return true;
  }
  r.step_offset = float3_of(grid_metres(r.position, m.position));
  r.position = m.position;
  r.velocity = m.velocity;
  r.phase = m.phase;
  r.fuel = m.fuel;
  r.expiry_tick = m.expiry_tick;
  return false;
}

VEY_FN bool step_row(VEY_INOUT(MissileRow) r, VEY_IN(MissileFlight) f, bool has_target, VEY_IN(TargetMotion) target) {
  return step_row_ticks(r, f, flight_ticks(f), has_target, target);
}

// The row's position at an earlier tick: d = row tick − tick; d ≤ 0 the row's position, d = 1 one
// back offset, more the back offset and then d − 1 ticks of the velocity backwards. An offset that
// leaves the grid (or whose sum does) gives the row's position.
VEY_FN GridPos walk_back(MissileRow r, uint tick) {
  int d = int(r.row_tick - tick);
  if (d <= 0) {
    return r.position;
  }
  VEY_PRECISE vec3 back = vec3_of(r.step_offset);
  VEY_PRECISE vec3 offset = back;
  if (d > 1) offset = back - vec3_of(r.velocity) * (float(d - 1) * 0.05f);
  GridPos moved;
  if (!grid_moved(r.position, offset, moved)) return r.position;
  return moved;
}

// The metres from the row's position to where it is drawn at (now, fraction): t = row tick − now
// − fraction ticks; a row behind the drawn time moves on by its velocity, one ahead goes back along
// its back offset, at most one tick of it.
VEY_FN vec3 drawn_offset(MissileRow r, uint now, float fraction) {
  VEY_PRECISE float t = float(int(r.row_tick - now)) - fraction;
  VEY_PRECISE vec3 back = vec3_of(r.step_offset);
  if (t < 0.0f) {
    return vec3_of(r.velocity) * (-t * 0.05f);
  }
  if (t <= 1.0f) {
    return back * t;
  }
  return back;
}

// A free missile row: all zero but the identity orientation of its motion block.
VEY_FN MissileRow cleared_row() {
  MissileState m;
  m.phase = 0u;
  m.position = GridPos(0, 0, 0);
  m.velocity = float3_of(vec3(0.0f, 0.0f, 0.0f));
  m.fuel = 0.0f;
  m.launch_tick = 0u;
  m.expiry_tick = 0u;
  return missile_row(m, 0u, 0u);
}

// The blast kinds: a ball (with a shield hit on the chain's target ship), a flash, an empty entry.
const uint kBlastBall = 0u;
const uint kBlastFlash = 1u;
const uint kBlastEmpty = 2u;
const uint kNoBlast = 3u;

// The blasts of a patch, in order (kNoBlast for none), for a missile in `phase`. Kinds beyond 4
// count as kind 1.
VEY_FN void patch_blasts(uint kind, uint phase, VEY_OUT(uint) first, VEY_OUT(uint) second) {
  first = kNoBlast;
  second = kNoBlast;
  if (kind == 2u) {
    first = kBlastFlash;
    second = kBlastBall;
  } else if (kind == 3u) {
    first = kBlastFlash;
  } else if (kind == 4u) {
    first = phase < kPhaseSpent ? kBlastEmpty : kBlastFlash;
    second = phase < kPhaseSpent ? kBlastEmpty : kBlastBall;
  }
}

// The newest round of a firing at a render time; false when it has none yet.
VEY_FN bool newest_round(FiringRow f, uint render_tick, float render_fraction, VEY_OUT(uint) newest) {
  if (!(f.interval_s > 0.0f)) return false;
  VEY_PRECISE float elapsed = (float(int(render_tick - f.start_tick)) + render_fraction) * 0.05f;
  if (elapsed < 0.0f) return false;
  VEY_PRECISE float n;
  if (int(render_tick - f.end_tick) < 0) {
    n = floor(elapsed / f.interval_s);
  } else {
    VEY_PRECISE float span = float(int(f.end_tick - f.start_tick)) * 0.05f;
    n = ceil(span / f.interval_s) - 1.0f;
  }
  if (n < 0.0f) return false;
  newest = saturating_u32(n);
  return true;
}

// The round number that slot k of a firing shows; false when there is none.
VEY_FN bool round_number(FiringRow f, uint slot, uint render_tick, float render_fraction, VEY_OUT(uint) number) {
  uint newest = 0u;
  if (!newest_round(f, render_tick, render_fraction, newest) || slot > newest) return false;
  number = newest - slot;
  return true;
}

// When round n of a firing was fired: the start tick plus the whole ticks of n intervals, and the
// fraction of a tick left over.
VEY_FN void round_fire_time(FiringRow f, uint n, VEY_OUT(uint) tick, VEY_OUT(float) fraction) {
  VEY_PRECISE float ticks = (float(n) * f.interval_s) * 20.0f;
  VEY_PRECISE float whole = floor(ticks);
  VEY_PRECISE float left = ticks - whole;
  tick = f.start_tick + saturating_u32(whole);
  fraction = left;
}

// The smallest positive time s at which a round leaving at `speed` meets a target at offset d moving
// at v: the root of (|v|² − speed²)s² + 2(d·v)s + |d|² = 0, taken in the form that does not cancel.
// False when there is none, and s is then 0 (a GLSL out parameter left unwritten is undefined).
VEY_FN bool lead_time(vec3 d, vec3 v, float speed, VEY_OUT(float) s) {
  s = 0.0f;
  VEY_PRECISE float a = length_squared(v) - speed * speed;
  VEY_PRECISE float b = dot3(d, v);
  VEY_PRECISE float c = length_squared(d);
  VEY_PRECISE float best = -1.0f;
  if (a == 0.0f) {
    if (b < 0.0f) best = c / (-2.0f * b);
  } else {
    VEY_PRECISE float disc = b * b - a * c;
    if (!(disc >= 0.0f)) return false;
    VEY_PRECISE float root = sqrt(disc);
    VEY_PRECISE float q = b >= 0.0f ? -(b + root) : root - b;
    VEY_PRECISE float s1 = q / a;
    VEY_PRECISE float s2 = q != 0.0f ? c / q : -1.0f;
    if (s1 > 0.0f) best = s1;
    if (s2 > 0.0f && (!(best > 0.0f) || s2 < best)) best = s2;
  }
  if (!(best > 0.0f) || isinf(best)) return false;
  s = best;
  return true;
}

// The speed of a gun round, m/s.
const float kRoundSpeed = 3000.0f;

// Round n of firing f, fired from `shooter` at `target`: it starts at the muzzle at its fire time
// (the shooter placed by its row, the muzzle offset turned with it) and flies at the shooter's
// velocity plus the round speed along the lead to the target's place at that time. False when the
// muzzle leaves the grid.
VEY_FN bool round_latch(FiringRow f, uint n, ShipRow shooter, MissileRow target, VEY_OUT(RoundLatch) latch) {
  uint tick;
  float fraction;
  round_fire_time(f, n, tick, fraction);
  ShipPlace place = ship_place(shooter, tick, fraction);
  VEY_PRECISE vec3 muzzle = place.metres + rotate(place.rotation, vec3_of(f.muzzle));
  VEY_PRECISE float t = ship_time(shooter, tick, fraction);
  VEY_PRECISE vec3 shooter_velocity =
      vec3(float(shooter.velocity.x) * kVelocityStep, float(shooter.velocity.y) * kVelocityStep,
           float(shooter.velocity.z) * kVelocityStep) +
      vec3(float(shooter.acceleration.x) * kAccelerationStep, float(shooter.acceleration.y) * kAccelerationStep,
           float(shooter.acceleration.z) * kAccelerationStep) * t;
  VEY_PRECISE vec3 d = (grid_metres(target.position, shooter.position) + drawn_offset(target, tick, fraction)) - muzzle;
  VEY_PRECISE vec3 v = vec3_of(target.velocity) - shooter_velocity;
  float s;
  VEY_PRECISE vec3 aim = vec3(0.0f, 0.0f, 0.0f);
  if (lead_time(d, v, kRoundSpeed, s)) aim = unit_or_zero(d + v * s);
  latch.start = shooter.position;
  latch.number_word = n + 1u;
  latch.velocity = float3_of(shooter_velocity + aim * kRoundSpeed);
  latch.generation = f.generation;
  GridPos start;
  if (!grid_moved(shooter.position, muzzle, start)) return false;
  latch.start = start;
  return true;
}

VEY_END

#endif
