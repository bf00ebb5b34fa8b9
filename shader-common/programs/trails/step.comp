#version 460
// trails: step. One workgroup per ring block that `admit` listed, one invocation per ring in use
// below P. A released ring stores its last head once and stops; an owned ring moves its head to
// its missile's nozzle now and stores a joint when the head has gone far, long or turned enough
// since the newest joint, or once when the motor stops. Storing overwrites a newest joint that
// lies on the way to the head, and a full ring first drops the interior joint that matters least.
// Joints older than the fade time leave from the tail.
//
// A CPU driver runs every line of a kernel for every eight invocations, whichever way their
// branches go, and walks each load and store over the eight one by one: so each read, store and
// helper here stands once in the program (one `read_newest`, one `append`, one joint store in it),
// the ways through choosing only their values.
#include "bindings.glsl"
layout(local_size_x = 64) in;

float infinity() { return uintBitsToFloat(0x7F800000u); }

uint ring_index;
uint head;
uint count;
// The newest stored joint (L), read once by `read_newest` while count > 0 and kept by `append`:
// on a CPU driver every read of a row costs a load for each invocation. With it the time of joint
// 1, which fading reads, until `append` changes the joints.
TrailJoint newest;
float second_time;
bool second_read = false;

uint joint_row(uint k) { return ring_index * kTrailJoints + (head + k) % kTrailJoints; }
TrailJoint joint(uint k) {
  uint row = joint_row(k);
  return joint_of(joint_quarters[2u * row], joint_quarters[2u * row + 1u]);
}
// A joint's position and time alone, which is all that choosing the joint to drop reads.
TrailJoint joint_place(uint k) { return joint_of(joint_quarters[2u * joint_row(k)], uvec4(0u)); }
float joint_time(uint k) { return uintBitsToFloat(joint_quarters[2u * joint_row(k)].w); }
void set_joint(uint k, TrailJoint j) {
  uint row = joint_row(k);
  joint_quarters[2u * row] = joint_low(j);
  joint_quarters[2u * row + 1u] = joint_high(j);
}
vec3 joint_position(TrailJoint j) { return vec3_of(j.position); }
vec3 joint_direction(TrailJoint j) { return trail_direction(j.direction_a, j.direction_b); }

// Joint 1's time is read next to the newest joint's, so that a CPU driver waits for the two rows
// at once rather than one after the other.
void read_newest() {
  if (count > 0u) {
    newest = joint(count - 1u);
    second_time = count > 2u ? joint_time(1u) : newest.time;
  }
  second_read = count > 1u;
}

// The time of stored joint 1.
float second_joint_time() { return second_read ? second_time : joint_time(1u); }

// Whether the stored joints go on to a head at time t, or the trail starts again at the head.
bool continues(float t, float dt) {
  if (count == 0u) return false;
  return (t - newest.time) - dt <= 0.5 && t - newest.time <= 1.0;
}

// L (the newest joint) lies on the way from K (the one before it) to the head H.
bool redundant(TrailJoint k, TrailJoint l, TrailJoint h) {
  float span = h.time - k.time;
  if (!(span > 0.0 && span <= 1.0)) return false;
  vec3 kh = joint_position(h) - joint_position(k);
  vec3 kl = joint_position(l) - joint_position(k);
  float u = dot3(kl, kh) / length_squared(kh);
  if (!(u > 0.0 && u < 1.0)) return false;
  if (!(length_squared(kl - kh * u) <= 0.0225)) return false;
  if (!(abs(l.time - (k.time + u * span)) <= 0.004)) return false;
  if (!(abs(l.thrust - (k.thrust + u * (h.thrust - k.thrust))) <= 0.01)) return false;
  if (!(abs(l.speed - (k.speed + u * (h.speed - k.speed))) <= 0.02 * (50.0 + abs(l.speed)))) return false;
  vec3 kd = joint_direction(k);
  vec3 between = kd + (joint_direction(h) - kd) * u;
  vec3 ld = joint_direction(l);
  if (is_zero3(ld) && is_zero3(between)) return true;
  return dot3(ld, between) > 0.9993908 * length3(between);
}

// How far joint j strays from the segment between its neighbours p and n, over a quarter of the
// puff radius at its age; negative or undefined ratios count as infinite.
float removal_ratio(TrailJoint p, TrailJoint j, TrailJoint n, float t, float growth) {
  vec3 a = joint_position(p);
  vec3 ab = joint_position(n) - a;
  float s;
  if (n.time != p.time) {
    s = (j.time - p.time) / (n.time - p.time);
  } else {
    float l2 = length_squared(ab);
    s = l2 > 0.0 ? dot3(joint_position(j) - a, ab) / l2 : 0.0;
  }
  s = s > 0.0 ? (s < 1.0 ? s : 1.0) : 0.0;
  float error = length3(joint_position(j) - (a + ab * s));
  float tolerance = 0.25 * max(3.0, 3.0 + 2.25 * growth * (t - j.time));
  float ratio = error / tolerance;
  return ratio >= 0.0 ? ratio : infinity();
}

// Needs the newest joint read. The head goes to one joint row, whichever way it is stored.
void append(TrailJoint h, float t, float dt, float growth) {
  uint at;
  if (!continues(t, dt)) {
    count = 0u;
    at = 0u;
  } else if (count >= 2u && redundant(joint(count - 2u), newest, h)) {
    at = count - 1u;
    count -= 1u;
  } else {
    if (count >= kTrailJoints) {
      uint least = 1u;
      float best = infinity();
      bool found = false;
      // Each joint is read once, sliding along: the window holds joints k − 1, k and k + 1.
      TrailJoint p = joint_place(0u);
      TrailJoint j = joint_place(1u);
      for (uint k = 1u; k + 1u < count; ++k) {
        TrailJoint n = joint_place(k + 1u);
        float ratio = removal_ratio(p, j, n, t, growth);
        if (!found || ratio < best) {
          least = k;
          best = ratio;
          found = true;
        }
        p = j;
        j = n;
      }
      for (uint k = least; k + 1u < count; ++k) set_joint(k, joint(k + 1u));
      count -= 1u;
    }
    at = count;
  }
  set_joint(at, h);
  count += 1u;
  newest = h;
  second_read = false;
}

// Only the ring's quarters that change are written back.
void main() {
  if (gl_WorkGroupID.x >= uint(step_blocks.length())) return;
  uint r = step_blocks[gl_WorkGroupID.x] * 64u + gl_LocalInvocationID.x;
  if (r >= pool_rings() || r * kTrailJoints + (kTrailJoints - 1u) >= uint(joints.length())) return;
  uvec4 ring_words = ring_quarters[kRingQuarters * r + 1u];
  uint ring_flags = ring_words.w;
  if ((ring_flags & kTrailInUse) == 0u) return;
  uvec4 ring_base = ring_quarters[kRingQuarters * r];
  uvec4 ring_owner = ring_quarters[kRingQuarters * r + 2u];
  uint ring_head = ring_words.x;
  uint ring_count = ring_words.y;
  ring_index = r;
  head = ring_head % kTrailJoints;
  count = min(ring_count, kTrailJoints);
  float t = ring_age(ring_base.w);
  float dt = params_dt();
  float fade = smoke_word(0u);
  float growth = smoke_word(1u);
  uint flags = ring_flags;

  // At most one joint is stored a frame: the released ring's last head, or the owned ring's new one.
  read_newest();
  TrailJoint h;
  bool store = false;
  bool moved = true;
  if ((flags & kTrailReleased) != 0u) {
    uvec4 last_low = ring_quarters[kRingQuarters * r + 3u];
    uvec4 last_high = ring_quarters[kRingQuarters * r + 4u];
    h = joint_of(last_low, last_high);
    moved = (flags & kTrailLiveHead) != 0u;
    store = moved && (count == 0u || h.time > newest.time);
    flags &= ~kTrailLiveHead;
  } else {
    uint owner = ring_owner.x - 1u;
    if (owner == 0xFFFFFFFFu || owner >= uint(missiles.length())) return;
    MissileRow row = missile_head(owner);
    uint chain_row = row.chain_word - 1u;
    if (row.chain_word == 0u || chain_row >= uint(chains.length())) return;
    uint kind_word = chains[chain_row].kind_word;
    vec3 nozzle = vec3(0.0);
    if (kind_word != 0u && kind_word - 1u < uint(kinds.length())) {
      vec4 kind = uintBitsToFloat(kind_quarters[kKindQuarters * (kind_word - 1u)]);
      nozzle = kind.xyz - vec3(kind.w, 0.0, 0.0);
    }
    vec3 velocity = vec3_of(row.velocity);
    GridPos at = trail_motion_at(row, params_tick(), params_fraction());
    GridPos origin = GridPos(int(ring_base.x), int(ring_base.y), int(ring_base.z));
    vec3 p = grid_metres(at, origin) + trail_nozzle(nozzle, velocity);
    h.position = float3_of(p);
    h.time = t;
    h.thrust = trail_motor_factor(row.phase, chains[chain_row].flight);
    h.speed = length3(velocity);
    vec2 pair = h.speed > 0.0 ? trail_octahedral(unit_or_zero(velocity)) : vec2(0.0);
    h.direction_a = pair.x;
    h.direction_b = pair.y;

    if (h.thrust > 0.0) {
      flags |= kTrailLiveHead;
      store = count == 0u || !continues(t, dt);
      if (!store) {
        vec3 ld = joint_direction(newest);
        vec3 hd = joint_direction(h);
        vec3 off = p - joint_position(newest);
        vec3 side = off - ld * dot3(off, ld);
        float drift = smoke_word(3u) * fade;
        float c = drift > 0.0 ? 1.0 - 0.75 / drift : 0.0;
        float bound = c > 0.0 ? 2.0 * c * c - 1.0 : -1.0;
        store = t - newest.time >= 0.25 || length3(side) > 0.75 ||
                (!is_zero3(ld) && !is_zero3(hd) && dot3(ld, hd) < bound);
      }
    } else if ((flags & kTrailLiveHead) != 0u) {
      store = true;
      flags &= ~kTrailLiveHead;
    }
  }
  // The head joint: the owned ring's new one, or the released ring's last without its thrust once
  // it is stored.
  if (moved) {
    ring_quarters[kRingQuarters * r + 3u] = joint_low(h);
    ring_quarters[kRingQuarters * r + 4u] = uvec4((flags & kTrailReleased) != 0u ? 0u : floatBitsToUint(h.thrust),
                                                  floatBitsToUint(vec3(h.speed, h.direction_a, h.direction_b)));
  }
  if (store) append(h, t, dt, growth);

  while (count >= 2u && t - second_joint_time() > fade) {
    head = (head + 1u) % kTrailJoints;
    count -= 1u;
    second_read = false;
  }
  if (head != ring_head || count != ring_count || flags != ring_flags) {
    ring_quarters[kRingQuarters * r + 1u] = uvec4(head, count, ring_words.z, flags);
  }
}
