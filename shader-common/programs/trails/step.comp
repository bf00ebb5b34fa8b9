#version 460
// trails: step. One workgroup per ring block that `admit` listed, one invocation per ring in use
// below P. A released ring stores its last head once and stops; an owned ring moves its head to
// its missile's nozzle now and stores a joint when the head has gone far, long or turned enough
// since the newest joint, or once when the motor stops. Storing overwrites a newest joint that
// lies on the way to the head, and a full ring first drops the interior joint that matters least.
// Joints older than the fade time leave from the tail.
#include "bindings.glsl"
layout(local_size_x = 64) in;

float infinity() { return uintBitsToFloat(0x7F800000u); }

uint ring_index;
uint head;
uint count;

uint joint_row(uint k) { return ring_index * kTrailJoints + (head + k) % kTrailJoints; }
TrailJoint joint(uint k) { return joints[joint_row(k)]; }
vec3 joint_position(TrailJoint j) { return vec3_of(j.position); }
vec3 joint_direction(TrailJoint j) { return trail_direction(j.direction_a, j.direction_b); }

// Whether the stored joints go on to a head at time t, or the trail starts again at the head.
bool continues(float t, float dt) {
  if (count == 0u) return false;
  TrailJoint l = joint(count - 1u);
  return (t - l.time) - dt <= 0.5 && t - l.time <= 1.0;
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

// How far joint k strays from the segment between its neighbours, over a quarter of the puff
// radius at its age; negative or undefined ratios count as infinite.
float removal_ratio(uint k, float t, float growth) {
  TrailJoint p = joint(k - 1u);
  TrailJoint j = joint(k);
  TrailJoint n = joint(k + 1u);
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

void append(TrailJoint h, float t, float dt, float growth) {
  if (!continues(t, dt)) {
    count = 0u;
  } else if (count >= 2u && redundant(joint(count - 2u), joint(count - 1u), h)) {
    joints[joint_row(count - 1u)] = h;
    return;
  } else if (count >= kTrailJoints) {
    uint least = 1u;
    float best = infinity();
    bool found = false;
    for (uint k = 1u; k + 1u < count; ++k) {
      float ratio = removal_ratio(k, t, growth);
      if (!found || ratio < best) {
        least = k;
        best = ratio;
        found = true;
      }
    }
    for (uint k = least; k + 1u < count; ++k) joints[joint_row(k)] = joint(k + 1u);
    count -= 1u;
  }
  joints[joint_row(count)] = h;
  count += 1u;
}

void main() {
  uint listed = kTrailStepList + gl_WorkGroupID.x;
  if (listed >= uint(block_words.length())) return;
  uint r = block_words[listed] * 64u + gl_LocalInvocationID.x;
  if (r >= pool_rings() || r * kTrailJoints + (kTrailJoints - 1u) >= uint(joints.length())) return;
  if ((rings[r].flags & kTrailInUse) == 0u) return;
  TrailRing ring = rings[r];
  ring_index = r;
  head = ring.head % kTrailJoints;
  count = min(ring.count, kTrailJoints);
  float t = ring_age(ring.base_tick);
  float dt = params_dt();
  float fade = smoke_word(0u);
  float growth = smoke_word(1u);

  // At most one joint is stored a frame: the released ring's last head, or the owned ring's new one.
  bool store = false;
  TrailJoint stored = ring.head_joint;
  if ((ring.flags & kTrailReleased) != 0u) {
    if ((ring.flags & kTrailLiveHead) != 0u) {
      store = count == 0u || ring.head_joint.time > joint(count - 1u).time;
      ring.flags &= ~kTrailLiveHead;
      ring.head_joint.thrust = 0.0;
    }
  } else {
    uint owner = ring.owner - 1u;
    if (ring.owner == 0u || owner >= uint(missiles.length())) return;
    uint chain_row = missiles[owner].chain_word - 1u;
    if (missiles[owner].chain_word == 0u || chain_row >= uint(chains.length())) return;
    MissileRow row = missiles[owner];
    uint kind_word = chains[chain_row].kind_word;
    vec3 nozzle = vec3(0.0);
    if (kind_word != 0u && kind_word - 1u < uint(kinds.length())) {
      nozzle = vec3_of(kinds[kind_word - 1u].centre) - vec3(kinds[kind_word - 1u].radius, 0.0, 0.0);
    }
    vec3 velocity = vec3_of(row.velocity);
    GridPos at = trail_motion_at(row, params_tick(), params_fraction());
    vec3 p = grid_metres(at, ring.origin) + trail_nozzle(nozzle, velocity);
    TrailJoint h;
    h.position = float3_of(p);
    h.time = t;
    h.thrust = trail_motor_factor(row.phase, chains[chain_row].flight);
    h.speed = length3(velocity);
    vec2 pair = h.speed > 0.0 ? trail_octahedral(unit_or_zero(velocity)) : vec2(0.0);
    h.direction_a = pair.x;
    h.direction_b = pair.y;

    if (h.thrust > 0.0) {
      ring.flags |= kTrailLiveHead;
      store = count == 0u || !continues(t, dt);
      if (!store) {
        TrailJoint l = joint(count - 1u);
        vec3 ld = joint_direction(l);
        vec3 hd = joint_direction(h);
        vec3 off = p - joint_position(l);
        vec3 side = off - ld * dot3(off, ld);
        float drift = smoke_word(3u) * fade;
        float c = drift > 0.0 ? 1.0 - 0.75 / drift : 0.0;
        float bound = c > 0.0 ? 2.0 * c * c - 1.0 : -1.0;
        store = t - l.time >= 0.25 || length3(side) > 0.75 ||
                (!is_zero3(ld) && !is_zero3(hd) && dot3(ld, hd) < bound);
      }
    } else if ((ring.flags & kTrailLiveHead) != 0u) {
      store = true;
      ring.flags &= ~kTrailLiveHead;
    }
    stored = h;
    ring.head_joint = h;
  }
  if (store) append(stored, t, dt, growth);

  while (count >= 2u && t - joint(1u).time > fade) {
    head = (head + 1u) % kTrailJoints;
    count -= 1u;
  }
  rings[r].head = head;
  rings[r].count = count;
  rings[r].flags = ring.flags;
  rings[r].head_joint = ring.head_joint;
}
