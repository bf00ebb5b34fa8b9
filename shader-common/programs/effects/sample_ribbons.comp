#version 460
// effects: sample_ribbons. Each live ship keeps a sample every two ticks (sample k at tick 2k) in
// its 41 ribbon rows: where it was, how it was turned and how hard its engines pushed, eased by a
// first-order filter. Samples missed for up to 20 periods are filled in; a longer gap wipes the
// ring and restarts it dark.
#include "bindings.glsl"
layout(local_size_x = 64) in;

// Sample m of the ship at its tick; false when its position leaves the grid.
bool place_sample(ShipRow ship, uint m, uint intensity_byte, out RibbonSample s) {
  uint tick = 2u * m;
  GridPos at;
  bool fits = grid_moved(ship.position, ship_metres(ship, tick, 0.0), at);
  vec4 q = ship_rotation(ship, tick, 0.0);
  s.position = at;
  s.stamp = ribbon_stamp(m) | (intensity_byte << 24u);
  s.rotation[0] = q.x;
  s.rotation[1] = q.y;
  s.rotation[2] = q.z;
  s.rotation[3] = q.w;
  return fits;
}

void store(uint row, RibbonSample s) {
  ribbons[row].position = s.position;
  ribbons[row].stamp = s.stamp;
  for (int c = 0; c < 4; ++c) ribbons[row].rotation[c] = s.rotation[c];
}

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (!has_ship(i) || ships[i].live != 1u) return;
  uint first = i * kRibbonRowsPerShip;
  if (first + kRibbonRowsPerShip > uint(ribbons.length())) return;
  EffectParams e = load_effect_params();
  uint k = e.tick / 2u;
  if ((ribbons[first + k % kRibbonRowsPerShip].stamp & kRibbonStampMask) == ribbon_stamp(k)) return;
  ShipRow ship = load_ship(i);
  uint p = k;
  bool found = false;
  for (uint j = 1u; j <= kRibbonGapFill && j <= k && !found; ++j) {
    if ((ribbons[first + (k - j) % kRibbonRowsPerShip].stamp & kRibbonStampMask) == ribbon_stamp(k - j)) {
      p = k - j;
      found = true;
    }
  }
  RibbonSample s;
  if (!found) {
    for (uint r = 0u; r < kRibbonRowsPerShip; ++r) {
      ribbons[first + r].position = GridPos(0, 0, 0);
      ribbons[first + r].stamp = 0u;
      for (int c = 0; c < 4; ++c) ribbons[first + r].rotation[c] = 0.0;
    }
    if (place_sample(ship, k, 0u, s)) store(first + k % kRibbonRowsPerShip, s);
    return;
  }
  float throttle = ship_throttle(ship, e, e.tick, e.fraction);
  float weight = effect_word(e, kLookRibbonThrottleWeight);
  float intensity = float(ribbons[first + p % kRibbonRowsPerShip].stamp >> 24u) / 255.0;
  for (uint m = p + 1u; m <= k; ++m) {
    float next = intensity * (1.0 - weight) + throttle * weight;
    uint byte_value = ribbon_intensity_byte(next);
    if (!place_sample(ship, m, byte_value, s)) continue;
    store(first + m % kRibbonRowsPerShip, s);
    intensity = float(byte_value) / 255.0;
  }
}
