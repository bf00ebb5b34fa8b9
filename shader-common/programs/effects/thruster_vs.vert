#version 460
// effects: thruster_vs. Instance i is thruster list entry i (ship row, engine row index): a jet
// out of the thruster while its strength is over the threshold, pulsing at low strengths, each
// ship at its own phase.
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
  if (i < uint(thruster_list.length()) && i < draw_words[9]) {
    uvec2 entry = thruster_list[i];
    if (drawn_ship(entry.x, ship, effect, pose) && has_kind_row(ship.kind_word) &&
        has_engine(effect.first_engine + entry.y)) {
      EngineRow jet = engines[effect.first_engine + entry.y];
      float s = thruster_strength(ship, e, e.tick, e.fraction, jet, load_kind(ship.kind_word - 1u));
      float gate = s > effect_word(e, kLookThrusterThreshold) ? thruster_gate(s, entry.x, e.tick, e.fraction, e) : 0.0;
      if (gate > 0.0) {
        float weight = effect_word(e, kLookThrusterStrengthWeight);
        float b = ((1.0 - weight) + s * weight) * gate;
        c.drawn = true;
        c.head = pose_apply(pose, vec3_of(jet.position));
        float least = effect_word(e, kLookThrusterLeastLength) * view_pixel_size(load_view(), length3(c.head));
        c.tail = c.head + pose_turn(pose, vec3_of(jet.direction)) * max(effect_word(e, kLookThrusterLength) * b, least);
        c.head_radius = jet.size * effect_word(e, kLookThrusterHeadRadius);
        c.tail_radius = effect_word(e, kLookTailRadius) * c.head_radius;
        float intensity = effect_word(e, kLookThrusterBrightness) * b * view_shares(entry.x, ship.kind_word).drawn;
        c.head_colour = effect_colour(e, kLookThrusterHeadColour) * intensity;
        c.tail_colour = effect_colour(e, kLookThrusterTailColour) * intensity;
      }
    }
  }
  emit_capsule(c, effect_word(e, kLookThrusterLeastPixels));
}
