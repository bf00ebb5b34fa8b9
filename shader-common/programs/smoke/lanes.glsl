// The trail rings and joints at group 1, bindings 0 and 1, and a lane of them built with the
// shared puff model. Included by the kernels that rebuild puffs.
// The rows travel as plain words (20 a ring, 8 a joint) and are read into the shared records.
layout(std430, set = 1, binding = 0) readonly buffer Rings { uint ring_words[]; };
layout(std430, set = 1, binding = 1) readonly buffer Joints { uint joint_words[]; };

uint ring_count() { return uint(ring_words.length()) / 20u; }
uint joint_count() { return uint(joint_words.length()) / 8u; }

TrailJoint joint_of(uint w0, uint w1, uint w2, uint w3, uint w4, uint w5, uint w6, uint w7) {
  TrailJoint j;
  j.position.x = uintBitsToFloat(w0);
  j.position.y = uintBitsToFloat(w1);
  j.position.z = uintBitsToFloat(w2);
  j.time = uintBitsToFloat(w3);
  j.thrust = uintBitsToFloat(w4);
  j.speed = uintBitsToFloat(w5);
  j.direction_a = uintBitsToFloat(w6);
  j.direction_b = uintBitsToFloat(w7);
  return j;
}

TrailJoint stored_joint(uint row) {
  uint o = row * 8u;
  return joint_of(joint_words[o], joint_words[o + 1u], joint_words[o + 2u], joint_words[o + 3u], joint_words[o + 4u],
                  joint_words[o + 5u], joint_words[o + 6u], joint_words[o + 7u]);
}

TrailRing ring_at(uint ring) {
  uint o = ring * 20u;
  TrailRing r;
  r.origin.x = int(ring_words[o]);
  r.origin.y = int(ring_words[o + 1u]);
  r.origin.z = int(ring_words[o + 2u]);
  r.base_tick = ring_words[o + 3u];
  r.head = ring_words[o + 4u];
  r.count = ring_words[o + 5u];
  r.seed = ring_words[o + 6u];
  r.flags = ring_words[o + 7u];
  r.owner = ring_words[o + 8u];
  r.owner_launch = ring_words[o + 9u];
  r.release_time = uintBitsToFloat(ring_words[o + 10u]);
  r.reserved = 0u;
  r.head_joint = joint_of(ring_words[o + 12u], ring_words[o + 13u], ring_words[o + 14u], ring_words[o + 15u],
                          ring_words[o + 16u], ring_words[o + 17u], ring_words[o + 18u], ring_words[o + 19u]);
  return r;
}

// Lane = y × 65536 + x, as `lane_dispatch` lays the lanes out.
uint lane_index() { return gl_GlobalInvocationID.y * 65536u + gl_GlobalInvocationID.x; }

// Row 0xFFFFFFFF is the ring's head joint.
TrailJoint joint_at(TrailRing r, uint row) { return row == 0xFFFFFFFFu ? r.head_joint : stored_joint(row); }

bool joint_row_fits(uint row) { return row == 0xFFFFFFFFu || row < joint_count(); }

// The lane's segment and run; false for a lane with no puff to place (past the live lanes,
// inactive, expired or culled).
bool build_lane(SmokeFrame f, uint lane, out SmokeLane l) {
  uint ring = lane / 32u;
  if (lane >= lane_count() || ring >= ring_count()) return false;
  TrailRing r = ring_at(ring);
  if (!lane_active(r, lane % 32u)) return false;
  uint a, b, c;
  lane_joints(r, ring, lane % 32u, a, b, c);
  if (!joint_row_fits(a) || !joint_row_fits(b) || !joint_row_fits(c)) return false;
  l = smoke_lane(f, r, joint_at(r, a), joint_at(r, b), joint_at(r, c));
  return l.places;
}
