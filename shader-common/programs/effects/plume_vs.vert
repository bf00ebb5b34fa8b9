#version 460
// effects: plume_vs. Instance i is plume list entry i (ship row, engine): a capsule out of the
// nozzle as long as the throttle drives it, as bright as the ship is seen at its distant tiers.
#define EFFECT_DRAW
#include "bindings.glsl"
#include "draw_rows.glsl"
#include "capsule_vs.glsl"
void main() {
  uint i = uint(gl_InstanceIndex);
  EffectParams e = load_effect_params();
  Capsule c = no_capsule();
  ShipRow ship;
  EffectKindRow effect;
  Pose pose;
  if (i < uint(plume_list.length()) && i < draw_words[5]) {
    uvec2 entry = plume_list[i];
    if (drawn_ship(entry.x, ship, effect, pose) && entry.y < effect.engine_count &&
        has_engine(effect.first_engine + entry.y)) {
      EngineRow nozzle = engines[effect.first_engine + entry.y];
      float t = ship_throttle(ship, e, e.tick, e.fraction);
      float share = view_shares(entry.x, ship.kind_word).distant;
      if (t > 0.0) {
        c.drawn = true;
        c.head = pose_apply(pose, vec3_of(nozzle.position));
        c.tail = c.head + pose_turn(pose, vec3_of(nozzle.direction)) * (effect.plume_length * t);
        c.head_radius = nozzle.size;
        c.tail_radius = effect_word(e, kLookTailRadius) * nozzle.size;
        c.head_colour = vec3_of(effect.plume_colour) * (t * share);
        c.tail_colour = c.head_colour * effect_word(e, kLookPlumeTailColour);
      }
    }
  }
  emit_capsule(c, effect_word(e, kLookPlumeLeastPixels));
}
