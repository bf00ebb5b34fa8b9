#version 460
// effects: ribbon_vs. Instance i is ribbon list entry i (a ship row); its 720 vertices are 40
// segments of three capsules each. Segment g joins the ribbon's points at two sample offsets a
// stride apart along a centripetal Catmull–Rom curve, thinning and cooling with age. A segment
// whose sample is missing draws nothing, so a gap in the ring shows.
#define EFFECT_DRAW
#include "bindings.glsl"
#include "draw_rows.glsl"
#include "ribbons.glsl"
#include "capsule_vs.glsl"

struct Knot {
  vec3 point;
  float intensity;
  float age;
};

bool knot(Ribbon r, uint offset, out Knot k) {
  View v = load_view();
  return ribbon_point(r, offset, v.origin, v.tick, v.fraction, k.point, k.intensity, k.age);
}

vec3 hermite(vec3 p1, vec3 p2, vec3 m1, vec3 m2, float x) {
  float x2 = x * x;
  float x3 = x2 * x;
  return p1 * (2.0 * x3 - 3.0 * x2 + 1.0) + m1 * (x3 - 2.0 * x2 + x) + p2 * (-2.0 * x3 + 3.0 * x2) + m2 * (x3 - x2);
}

float knot_interval(vec3 a, vec3 b) { return max(sqrt(length3(b - a)), 0.0001); }

void main() {
  uint i = uint(gl_InstanceIndex);
  uint vertex = uint(gl_VertexIndex);
  EffectParams e = load_effect_params();
  Capsule c = no_capsule();
  uint g = vertex / 18u;
  ShipRow ship;
  EffectKindRow effect;
  Pose pose;
  Ribbon r;
  if (i < uint(ribbon_list.length()) && i < draw_words[1] && g < min(e.ribbon_cap, kMaxRibbonSamples) &&
      drawn_ship(ribbon_list[i], ship, effect, pose) && ribbon_of(ribbon_list[i], ship, effect, pose, e, r)) {
    uint a = g == 0u ? 0u : r.phase + (g - 1u) * r.stride;
    uint b = r.phase + g * r.stride;
    Knot k1;
    Knot k2;
    if (b <= r.samples && knot(r, a, k1) && knot(r, b, k2) &&
        (k1.intensity > 1.0 / 255.0 || k2.intensity > 1.0 / 255.0)) {
      Knot k0 = k1;
      if (g == 1u) {
        knot(r, 0u, k0);
      } else if (g >= 2u && !knot(r, r.phase + (g - 2u) * r.stride, k0)) {
        k0 = k1;
      }
      Knot k3 = k2;
      if (b + r.stride > r.samples || !knot(r, b + r.stride, k3)) k3 = k2;
      float t01 = knot_interval(k0.point, k1.point);
      float t12 = knot_interval(k1.point, k2.point);
      float t23 = knot_interval(k2.point, k3.point);
      vec3 m1 = (k2.point - k1.point) + ((k1.point - k0.point) / t01 - (k2.point - k0.point) / (t01 + t12)) * t12;
      vec3 m2 = (k2.point - k1.point) + ((k3.point - k2.point) / t23 - (k3.point - k1.point) / (t12 + t23)) * t12;
      uint j = (vertex / 6u) % 3u;
      float x_head = float(j) / 3.0;
      float x_tail = float(j + 1u) / 3.0;
      float span = float(r.samples) * 0.1;
      float floor_factor = effect_word(e, kLookRibbonRadiusFloor);
      vec3 ends[2];
      float radii[2];
      vec3 colours[2];
      for (int end = 0; end < 2; ++end) {
        float x = end == 0 ? x_head : x_tail;
        float w = (k1.age * (1.0 - x) + k2.age * x) / span;
        float intensity = k1.intensity * (1.0 - x) + k2.intensity * x;
        float f = clamp(1.0 - w, 0.0, 1.0);
        float wc = clamp(w, 0.0, 1.0);
        ends[end] = hermite(k1.point, k2.point, m1, m2, x);
        radii[end] = r.radius * f * (floor_factor + (1.0 - floor_factor) * f);
        colours[end] = (r.hot * (1.0 - wc) + r.cool * wc) * effect_word(e, kLookRibbonBrightness) *
                       pow(1.0 - wc, effect_word(e, kLookRibbonFadeExponent)) * intensity;
      }
      c.drawn = true;
      c.head = ends[0];
      c.tail = ends[1];
      c.head_radius = radii[0];
      c.tail_radius = radii[1];
      c.head_colour = colours[0];
      c.tail_colour = colours[1];
    }
  }
  emit_capsule(c, effect_word(e, kLookRibbonLeastPixels));
}
