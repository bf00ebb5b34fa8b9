#version 460
// effects: shield_fs. The view ray meets the shield's ellipsoid at most twice in front of the eye;
// each meeting the scene does not hide adds the hit's rim, ring, fill and spot there.
#define EFFECT_DRAW
#extension GL_EXT_samplerless_texture_functions : require
#include "bindings.glsl"
layout(set = 2, binding = 8) uniform texture2D planar_depth_image;
layout(location = 0) in vec3 shield_position;
layout(location = 1) flat in vec3 shield_centre;
layout(location = 2) flat in vec4 shield_rotation;
layout(location = 3) flat in vec3 shield_semi_axes;
layout(location = 4) flat in vec3 shield_hit;
layout(location = 5) flat in float shield_age;
layout(location = 0) out vec4 colour;
void main() {
  EffectParams e = load_effect_params();
  View v = load_view();
  vec3 ray = unit_or_zero(shield_position);
  vec4 back = conjugate(shield_rotation);
  vec3 semi = shield_semi_axes;
  vec3 o = rotate(back, -shield_centre) / semi;
  vec3 d = rotate(back, ray) / semi;
  float a = dot3(d, d);
  float b = dot3(o, d);
  float c = dot3(o, o) - 1.0;
  float disc = b * b - a * c;
  if (!(disc >= 0.0) || !(a > 0.0)) discard;
  float root = sqrt(disc);
  float scene = texelFetch(planar_depth_image, ivec2(gl_FragCoord.xy), 0).r;
  vec3 sum = vec3(0.0);
  for (int k = 0; k < 2; ++k) {
    float t = (-b + (k == 0 ? -root : root)) / a;
    if (!(t > 0.0)) continue;
    vec3 x = ray * t;
    float own = view_planar_distance(v, x);
    if (own > scene + min(0.001 * own, 0.5)) continue;
    vec3 u = o + d * t;
    vec3 n = rotate(shield_rotation, unit_or_zero(u / semi));
    sum += shield_light(unit_or_zero(u), shield_hit, abs(dot3(n, ray)), shield_age, e);
  }
  colour = vec4(sum, 0.0);
}
