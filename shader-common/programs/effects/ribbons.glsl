// A ship's ribbon in a view: its samples, where each is now (drifting back from where the ship
// was at the exhaust's speed) and how bright, and the tip at the ship's anchor. `list_effects`
// bounds it with these points, `ribbon_vs` draws them; both see the same ribbon.
struct Ribbon {
  uint first_row;  // the ship's 41 ring rows
  vec3 anchor;     // in the kind's frame, started behind the ribbon anchor
  vec3 direction;  // the exhaust's, in the kind's frame
  float radius;    // m
  float speed;     // of the exhaust, m/s
  uint samples;    // n: how many samples back the ribbon reaches
  uint newest;     // kv: the view's sample
  uint stride;     // samples a segment
  uint phase;      // the offset of the first segment's end
  vec3 tip;        // eye-relative
  float tip_intensity;
  vec3 hot;
  vec3 cool;
  float life;      // s
};

// The ribbon of a live ship drawn at `pose`; false when it has none (no ribbon radius, no
// samples to draw, the ship not drawn).
bool ribbon_of(uint row, ShipRow ship, EffectKindRow kind, Pose pose, EffectParams e, out Ribbon r) {
  r.first_row = row * kRibbonRowsPerShip;
  r.radius = kind.ribbon.values[3];
  r.hot = vec3(kind.ribbon.values[0], kind.ribbon.values[1], kind.ribbon.values[2]);
  r.cool = vec3(kind.ribbon.values[4], kind.ribbon.values[5], kind.ribbon.values[6]);
  r.life = kind.ribbon.values[7];
  r.speed = effect_word(e, kLookRibbonExhaustSpeed) * kind.ribbon.values[8];
  r.direction = vec3_of(kind.trail_direction);
  r.anchor = vec3_of(kind.trail_origin) + r.direction * (effect_word(e, kLookRibbonStartBehind) * r.radius);
  uint reach = uint(ceil(clamp(10.0 * r.life, 0.0, 40.0)));
  r.samples = min(min(e.ribbon_cap, reach), kMaxRibbonSamples);
  r.newest = e.tick / 2u;
  float step_m = r.speed * 0.1;
  r.stride = step_m <= 0.0 ? 8u : min(8u, uint(trunc(min(8.0, r.radius / step_m))) + 1u);
  r.phase = r.newest % r.stride + 1u;
  r.tip = pose_apply(pose, r.anchor);
  r.tip_intensity = 0.0;
  if (e.ribbon_cap == 0u || !(r.radius > 0.0) || !(pose_scale(pose) > 0.0)) return false;
  if (r.first_row + kRibbonRowsPerShip > uint(ribbons.length())) return false;
  float throttle = ship_throttle(ship, e, e.tick, e.fraction);
  float stored = throttle;
  uint now_row = r.first_row + r.newest % kRibbonRowsPerShip;
  uint before_row = r.first_row + (r.newest + kRibbonRowsPerShip - 1u) % kRibbonRowsPerShip;
  if ((ribbons[now_row].stamp & kRibbonStampMask) == ribbon_stamp(r.newest)) {
    stored = float(ribbons[now_row].stamp >> 24u) / 255.0;
  } else if (r.newest >= 1u && (ribbons[before_row].stamp & kRibbonStampMask) == ribbon_stamp(r.newest - 1u)) {
    stored = float(ribbons[before_row].stamp >> 24u) / 255.0;
  }
  float u = effect_word(e, kLookRibbonThrottleWeight) * clamp((float(e.tick % 2u) + e.fraction) / 2.0, 0.0, 1.0);
  r.tip_intensity = stored * (1.0 - u) + throttle * u;
  return true;
}

// The ribbon's point at `offset` samples back (0: the tip), its intensity and its age in seconds;
// false when that sample is not in the ring.
bool ribbon_point(Ribbon r, uint offset, GridPos origin, uint tick, float fraction, out vec3 point,
                  out float intensity, out float age) {
  point = r.tip;
  intensity = r.tip_intensity;
  age = 0.0;
  if (offset == 0u) return true;
  if (offset - 1u > r.newest) return false;
  uint m = r.newest - (offset - 1u);
  uint row = r.first_row + m % kRibbonRowsPerShip;
  if ((ribbons[row].stamp & kRibbonStampMask) != ribbon_stamp(m)) return false;
  vec3 at = vec3(0.0);
  if (!grid_relative(ribbons[row].position, origin, at)) return false;
  vec3 drift = vec3(0.0);
  uint previous = r.first_row + (m + kRibbonRowsPerShip - 1u) % kRibbonRowsPerShip;
  if (m >= 1u && (ribbons[previous].stamp & kRibbonStampMask) == ribbon_stamp(m - 1u)) {
    GridPos a = ribbons[row].position;
    GridPos b = ribbons[previous].position;
    drift = vec3(float(wrapping_sub(a.x, b.x)), float(wrapping_sub(a.y, b.y)), float(wrapping_sub(a.z, b.z))) *
            (10.0 / 128.0);
  }
  vec4 q = vec4(ribbons[row].rotation[0], ribbons[row].rotation[1], ribbons[row].rotation[2], ribbons[row].rotation[3]);
  age = (float(int(tick - 2u * m)) + fraction) * 0.05;
  point = at + rotate(q, r.anchor) + (drift + rotate(q, r.direction) * r.speed) * age;
  intensity = float(ribbons[row].stamp >> 24u) / 255.0;
  return true;
}
