/*
 * Advances a pool of trail rings by one recording per call. A call first drops faded rings and
 * releases those whose missile has gone, then collects the burning missiles without a ring, admits
 * as many as the free rings allow and gives each a ring. Only then is every ring in the pool
 * stepped, so a new ring gets its first joint in the same call and a ring freed now can be reused
 * at once. Rings and owner slots point at each other by index + 1, with 0 for none, and a link
 * counts only when both sides agree.
 */
#include "vey-render/tests/reference/trails_reference.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace vey_render::smoke::trails::reference {

namespace {

namespace sc = vey_shader_common;
using sc::TrailJoint;
using sc::vec3;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The recording's moment and the smoke settings that all rings share in one call. `dt` is the time
// since the previous recording, in seconds.
struct Time {
  std::uint32_t tick;
  float fraction;
  float dt;
  float fade;
  float growth;
  float drift;
};

// The unsigned difference read as signed survives a wrap of the tick counter: base 0xFFFFFFFF and
// tick 1 are 2 ticks apart, or 0.1 s at 0.05 s a tick.
float seconds_since(const Time& now, std::uint32_t base) {
  return (static_cast<float>(static_cast<std::int32_t>(now.tick - base)) + now.fraction) * 0.05f;
}

vec3 position(const TrailJoint& j) { return sc::vec3_of(j.position); }
vec3 direction(const TrailJoint& j) { return sc::trail_direction(j.direction_a, j.direction_b); }
float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float norm(vec3 a) { return std::sqrt(dot(a, a)); }
bool zero(vec3 a) { return a.x == 0.0f && a.y == 0.0f && a.z == 0.0f; }

// Whether a new joint may connect to the last one. `since - dt` is that joint's age at the
// previous recording: an age of 0.6 s passes with dt = 0.2 but not with dt = 0.05. An empty ring
// has nothing to go on from.
bool goes_on(const ModelRing& ring, float t, float dt) {
  if (ring.joints.empty()) return false;
  const float since = t - ring.joints.back().time;
  return since - dt <= 0.5f && since <= 1.0f;
}

// L on the way from K to H: near the segment in place, time, thrust, speed and direction.
bool on_the_way(const TrailJoint& k, const TrailJoint& l, const TrailJoint& h) {
  const float span = h.time - k.time;
  if (!(span > 0.0f && span <= 1.0f)) return false;
  const vec3 kh = position(h) - position(k);
  const vec3 kl = position(l) - position(k);
  const float u = dot(kl, kh) / dot(kh, kh);
  // L must fall strictly between the two. The negated form also rejects the NaN that comes from
  // dividing by 0 when K and H coincide.
  if (!(u > 0.0f && u < 1.0f)) return false;
  const vec3 off = kl - kh * u;
  // 0.0225 is 0.15 squared, so L may lie up to 0.15 m off the straight line.
  if (!(dot(off, off) <= 0.0225f)) return false;
  const auto lerp = [u](float a, float b) { return a + u * (b - a); };
  if (!(std::fabs(l.time - lerp(k.time, h.time)) <= 0.004f)) return false;
  if (!(std::fabs(l.thrust - lerp(k.thrust, h.thrust)) <= 0.01f)) return false;
  // The speed tolerance has a fixed part and a relative one: 1 at rest and 3 at speed 100.
  if (!(std::fabs(l.speed - lerp(k.speed, h.speed)) <= 0.02f * (50.0f + std::fabs(l.speed)))) return false;
  const vec3 kd = direction(k);
  const vec3 between = kd + (direction(h) - kd) * u;
  const vec3 ld = direction(l);
  if (zero(ld) && zero(between)) return true;
  // The factor is the cosine of 2 degrees. Scaling by the norm avoids a division, and when only
  // one of the two directions is zero the test fails.
  return dot(ld, between) > 0.9993908f * norm(between);
}

// The index of the interior joint that matters least: its distance from where its neighbours put
// it, over a quarter of the puff radius at its age.
std::size_t least_interior(const ModelRing& ring, float t, float growth) {
  std::size_t least = 1;
  float best = kInfinity;
  for (std::size_t k = 1; k + 1 < ring.joints.size(); ++k) {
    const TrailJoint& p = ring.joints[k - 1];
    const TrailJoint& j = ring.joints[k];
    const TrailJoint& n = ring.joints[k + 1];
    const vec3 ab = position(n) - position(p);
    float s = 0.0f;
    // The neighbours predict the joint by its time; if both have the same time, its projection
    // onto the line between them is used.
    if (n.time != p.time) {
      s = (j.time - p.time) / (n.time - p.time);
    } else if (dot(ab, ab) > 0.0f) {
      s = dot(position(j) - position(p), ab) / dot(ab, ab);
    }
    s = std::clamp(s, 0.0f, 1.0f);
    const float error = norm(position(j) - (position(p) + ab * s));
    // A quarter of the radius, never below 0.75: with growth 1 and an age of 4 s the radius is 12
    // and the tolerance 3. Old, wide puffs therefore hide larger errors.
    const float tolerance = 0.25f * std::max(3.0f, 3.0f + 2.25f * growth * (t - j.time));
    float ratio = error / tolerance;
    // A NaN ratio counts as infinite, so such a joint is not preferred to one with a finite error.
    if (!(ratio >= 0.0f)) ratio = kInfinity;
    if (k == 1 || ratio < best) {
      least = k;
      best = ratio;
    }
  }
  return least;
}

// Adds a joint in one of several ways. After a gap the old joints are dropped, so that no segment
// bridges it. If the last joint lies on the way to the new one, it is replaced, which keeps
// straight flight at few joints. A full ring first gives up its least important interior joint, so
// the list does not grow past kTrailJoints and its two ends survive.
void store(ModelRing& ring, const TrailJoint& h, const Time& now, float t) {
  if (!goes_on(ring, t, now.dt)) {
    ring.joints.clear();
  } else if (ring.joints.size() >= 2 && on_the_way(ring.joints[ring.joints.size() - 2], ring.joints.back(), h)) {
    ring.joints.back() = h;
    return;
  } else if (ring.joints.size() >= sc::kTrailJoints) {
    ring.joints.erase(ring.joints.begin() + static_cast<std::ptrdiff_t>(least_interior(ring, t, now.growth)));
  }
  ring.joints.push_back(h);
}

// Brings one ring to the current time, whether released or still owned, then trims it. The oldest
// joint goes only when the one after it has also faded, because the segment between them is
// visible until then.
void step(ModelRing& ring, const ModelMirror& m, const Time& now) {
  const float t = seconds_since(now, ring.base_tick);
  if ((ring.flags & sc::kTrailReleased) != 0) {
    // The live flag makes this happen once: the last known head becomes a final joint, unless a
    // joint of that time or later is already stored.
    if ((ring.flags & sc::kTrailLiveHead) != 0) {
      if (ring.joints.empty() || ring.head.time > ring.joints.back().time) store(ring, ring.head, now, t);
      ring.flags &= ~sc::kTrailLiveHead;
      ring.head.thrust = 0.0f;
    }
  } else {
    // Owner, chain and kind are stored as index + 1. Without a valid missile or chain the ring is
    // left as it is, without trimming.
    if (ring.owner == 0 || ring.owner - 1 >= m.missiles.size()) return;
    const sc::MissileRow& row = m.missiles[ring.owner - 1];
    if (row.chain_word == 0 || row.chain_word - 1 >= m.chains.size()) return;
    const sc::ChainRow& chain = m.chains[row.chain_word - 1];
    vec3 nozzle(0.0f, 0.0f, 0.0f);
    if (chain.kind_word != 0 && chain.kind_word - 1 < m.kinds.size()) {
      const sc::KindRow& kind = m.kinds[chain.kind_word - 1];
      nozzle = sc::vec3_of(kind.centre) - vec3(kind.radius, 0.0f, 0.0f);
    }
    const vec3 velocity = sc::vec3_of(row.velocity);
    // Metres from the ring's own origin, which stays fixed for the ring's life, so its joints can
    // be compared directly.
    const vec3 p = sc::grid_metres(sc::trail_motion_at(row, now.tick, now.fraction), ring.origin) +
                   sc::trail_nozzle(nozzle, velocity);
    TrailJoint h{};
    h.position = sc::float3_of(p);
    h.time = t;
    h.thrust = sc::trail_motor_factor(row.phase, chain.flight);
    h.speed = norm(velocity);
    if (h.speed > 0.0f) {
      const auto pair = sc::trail_octahedral(sc::unit_or_zero(velocity));
      h.direction_a = pair.x;
      h.direction_b = pair.y;
    }
    if (h.thrust > 0.0f) {
      ring.flags |= sc::kTrailLiveHead;
      bool append = ring.joints.empty() || !goes_on(ring, t, now.dt);
      if (!append) {
        const TrailJoint& l = ring.joints.back();
        const vec3 ld = direction(l);
        const vec3 hd = direction(h);
        const vec3 off = p - position(l);
        // Distance of the new point from the line through the last joint along that joint's
        // direction.
        const float sideways = norm(off - ld * dot(off, ld));
        const float reach = now.drift * now.fade;
        // The turn limit tightens as the drift over a full fade grows. A reach of 7.5 gives c =
        // 0.9 and a bound of 2 · 0.81 − 1 = 0.62; at a reach of 0.75 or less the bound is −1,
        // which turns do not fall below.
        const float c = reach > 0.0f ? 1.0f - 0.75f / reach : 0.0f;
        const float bound = c > 0.0f ? 2.0f * c * c - 1.0f : -1.0f;
        append = t - l.time >= 0.25f || sideways > 0.75f || (!zero(ld) && !zero(hd) && dot(ld, hd) < bound);
      }
      if (append) store(ring, h, now, t);
    } else if ((ring.flags & sc::kTrailLiveHead) != 0) {
      // The motor has just stopped: one joint without thrust closes the trail, and clearing the
      // flag keeps later recordings from adding more.
      store(ring, h, now, t);
      ring.flags &= ~sc::kTrailLiveHead;
    }
    // Kept up to date even when no joint was stored, since a release later closes the trail from
    // this head.
    ring.head = h;
  }
  while (ring.joints.size() >= 2 && t - ring.joints[1].time > now.fade) ring.joints.erase(ring.joints.begin());
}

}  // namespace

void TrailModel::frame(const ModelMirror& m, view::RenderTime time, std::uint32_t pool_rings, std::uint32_t slots,
                       const std::array<std::uint32_t, 32>& smoke, const sc::View& view) {
  const auto word = [&](std::size_t i) { return std::bit_cast<float>(smoke[i]); };
  // Stays 0 on the first call, as there is no earlier recording to measure from.
  float dt = 0.0f;
  if (last_) {
    const auto ticks =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(time.tick) - static_cast<std::uint32_t>(last_->tick));
    // Fractions and ticks are combined before scaling: from tick 10 at 0.9 to tick 11 at 0.1 is
    // 0.2 ticks, or 0.01 s.
    dt = ((time.fraction - last_->fraction) + static_cast<float>(ticks)) * 0.05f;
  }
  last_ = time;
  const Time now{static_cast<std::uint32_t>(time.tick), time.fraction, dt, word(0), word(1), word(3)};
  if (rings.size() < pool_rings) rings.resize(pool_rings);
  if (owners.size() < slots) owners.resize(slots, 0);

  // Free: faded rings go, rings whose missile has gone are released.
  for (std::uint32_t r = 0; r < pool_rings; ++r) {
    if (!rings[r]) continue;
    ModelRing& ring = *rings[r];
    const float age = seconds_since(now, ring.base_tick);
    if ((ring.flags & sc::kTrailReleased) != 0) {
      // A released ring stays for a full fade time, so that its last joints can fade out before
      // the ring is reused.
      if (age - ring.release_time > now.fade) rings[r].reset();
      continue;
    }
    const std::uint32_t slot = ring.owner - 1;
    // A different start tick means that the row now holds another launch, so the old trail must
    // not continue with it. The test for owner 0 comes first because `slot` has wrapped in that
    // case.
    const bool gone = ring.owner == 0 || slot >= slots || slot >= m.missiles.size() ||
                      m.missiles[slot].chain_word == 0 || m.missiles[slot].start_tick != ring.owner_launch;
    if (gone) {
      ring.flags |= sc::kTrailReleased;
      ring.owner = 0;
      ring.release_time = age;
    }
  }

  // Want: (bucket, slot) of every missile that burns without a ring of its own.
  histogram.fill(0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> wants;
  for (std::uint32_t i = 0; i < slots; ++i) {
    const std::uint32_t held = owners[i];
    // The slot keeps its ring only if that ring still names the slot; a ring released above has
    // owner 0, so its slot may want a new one in this same call.
    if (held != 0 && held - 1 < pool_rings && rings[held - 1] && rings[held - 1]->owner == i + 1) continue;
    owners[i] = 0;
    if (i >= m.missiles.size()) continue;
    const sc::MissileRow& row = m.missiles[i];
    if (row.chain_word == 0 || row.chain_word - 1 >= m.chains.size()) continue;
    // Launches still ahead are skipped; the signed difference keeps this right across a wrap of
    // the counter.
    if (static_cast<std::int32_t>(row.start_tick - now.tick) > 0) continue;
    if (!(sc::trail_motor_factor(row.phase, m.chains[row.chain_word - 1].flight) > 0.0f)) continue;
    // The bucket is taken at the view's time and origin, while the ring itself starts at the
    // recording's time.
    const sc::GridPos at = sc::trail_motion_at(row, view.tick, view.fraction);
    const std::uint32_t bucket = sc::trail_bucket(view.view_projection, sc::grid_metres(at, view.origin));
    ++histogram[bucket];
    wants.emplace_back(bucket, i);
  }

  // Admission: buckets from 31 down while they fit in the free rings; the lowest slots of the first
  // bucket that does not; the off-screen bucket only from what is left when all others fit.
  std::uint32_t free_rings = 0;
  for (std::uint32_t r = 0; r < pool_rings; ++r) free_rings += rings[r] ? 0 : 1;
  std::sort(wants.begin(), wants.end(),
            [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
  std::uint32_t threshold = 0;
  std::uint32_t taken = 0;
  for (std::uint32_t b = 31; b >= 1 && threshold == 0; --b) {
    // With 5 free rings, 3 wants in bucket 31 and 4 in bucket 30, the first bucket fits and the
    // second does not: the threshold is 30 and 2 rings are left for it. If all of them fit, the
    // threshold stays 0, the off-screen bucket.
    if (taken + histogram[b] > free_rings) {
      threshold = b;
    } else {
      taken += histogram[b];
    }
  }
  const std::uint32_t leftover = free_rings - taken;
  std::uint32_t above = 0;
  std::vector<std::uint32_t> admitted;
  std::uint32_t at_threshold = 0;
  for (const auto& [bucket, slot] : wants) {
    if (bucket > threshold) {
      ++above;
      admitted.push_back(slot);
    } else if (bucket == threshold && at_threshold++ < leftover) {
      admitted.push_back(slot);
    }
  }
  counts = sc::TrailCounts{free_rings, threshold, leftover, above};

  // Assign: each admitted slot takes the lowest free ring.
  std::sort(admitted.begin(), admitted.end());
  std::uint32_t next = 0;
  for (const std::uint32_t slot : admitted) {
    while (next < pool_rings && rings[next]) ++next;
    if (next >= pool_rings) break;
    const sc::MissileRow& row = m.missiles[slot];
    ModelRing ring;
    ring.origin = sc::trail_motion_at(row, now.tick, now.fraction);
    ring.base_tick = now.tick;
    ring.seed = sc::trail_seed(slot, row.start_tick);
    ring.flags = sc::kTrailInUse | sc::kTrailLiveHead;
    ring.owner = slot + 1;
    ring.owner_launch = row.start_tick;
    // Measured from the base tick just set, so it equals the time that `step` works out for this
    // ring below.
    ring.head.time = now.fraction * 0.05f;
    rings[next] = std::move(ring);
    owners[slot] = next + 1;
  }

  for (std::uint32_t r = 0; r < pool_rings; ++r) {
    if (rings[r]) step(*rings[r], m, now);
  }
}

}  // namespace vey_render::smoke::trails::reference
