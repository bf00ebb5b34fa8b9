#version 460
// effects: list_effects. One thread per ship row lists what the view draws of it: its plumes
// (seen at a distant tier, throttle up), its lit thrusters (drawn at all) and its ribbon (alive
// and in the view). Entries take their index from the draw records' instance counts; an index
// beyond a list is counted but not stored, and its instance draws nothing.
#include "bindings.glsl"
#include "ribbons.glsl"
layout(local_size_x = 64) in;

void add_plume(uint row, uint engine) {
  uint n = atomicAdd(draw_words[5], 1u);
  if (n < uint(plume_list.length())) plume_list[n] = uvec2(row, engine);
}

void add_thruster(uint row, uint engine) {
  uint n = atomicAdd(draw_words[9], 1u);
  if (n < uint(thruster_list.length())) thruster_list[n] = uvec2(row, engine);
}

bool ribbon_visible(Ribbon r, GridPos origin, uint tick, float fraction) {
  bool alive = r.tip_intensity > 1.0 / 255.0;
  vec3 low = r.tip;
  vec3 high = r.tip;
  for (uint o = 1u; o <= r.samples; ++o) {
    vec3 p;
    float intensity;
    float age;
    if (!ribbon_point(r, o, origin, tick, fraction, p, intensity, age)) continue;
    alive = alive || intensity * 255.0 > 1.5;
    low = min(low, p);
    high = max(high, p);
  }
  if (!alive) return false;
  vec3 centre = (low + high) * 0.5;
  float radius = length3(high - low) * 0.5 + r.radius;
  for (int k = 0; k < 5; ++k) {
    vec4 q = cull_frustum[k];
    if (dot(q.xyz, centre) + q.w < -radius) return false;
  }
  return true;
}

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (!has_ship(i) || ships[i].live != 1u || !has_effect_kind(ships[i].kind_word)) return;
  uint k = ships[i].kind_word - 1u;
  EffectParams e = load_effect_params();
  ShipRow ship = load_ship(i);
  EffectKindRow effect = load_effect_kind(k);
  TierShares shares;
  shares.distant = 0.0;
  shares.drawn = 0.0;
  if (5u * i + 3u < uint(decisions.length()) && has_kind_row(ship.kind_word)) {
    shares = tier_shares(decisions[5u * i], decisions[5u * i + 1u], decisions[5u * i + 2u], decisions[5u * i + 3u],
                         load_kind(k));
  }
  if (shares.distant > 0.0 && ship_throttle(ship, e, e.tick, e.fraction) > 0.0) {
    for (uint engine = 0u; engine < min(kMaxPlumes, effect.engine_count); ++engine) add_plume(i, engine);
  }
  if (shares.drawn > 0.0 && has_kind_row(ship.kind_word)) {
    KindRow kind = load_kind(k);
    for (uint j = 0u; j < min(kMaxThrusters, effect.thruster_count); ++j) {
      uint engine = effect.first_engine + effect.engine_count + j;
      if (!has_engine(engine)) continue;
      float s = thruster_strength(ship, e, e.tick, e.fraction, engines[engine], kind);
      if (s > effect_word(e, kLookThrusterThreshold)) add_thruster(i, effect.engine_count + j);
    }
  }
  if (!has_pose(i)) return;
  Ribbon r;
  GridPos origin = GridPos(camera.camera_grid.x, camera.camera_grid.y, camera.camera_grid.z);
  if (!ribbon_of(i, ship, effect, load_pose(i), e, r)) return;
  if (!ribbon_visible(r, origin, e.tick, e.fraction)) return;
  uint n = atomicAdd(draw_words[1], 1u);
  if (n < uint(ribbon_list.length())) ribbon_list[n] = i;
}
