// The lighting model that the mesh and rock fragment programs share: the surface normal and its
// normal map, the roughness that keeps the sun's highlight from aliasing, the sun through a GGX
// microfacet model, the sky's ambient from nine spherical-harmonics coefficients, and the
// diffuse point and segment lights. Positions are relative to the camera, in metres; colours are
// linear radiance.
//
//   surface_normal(n)                      the interpolated normal, normalised (zero when degenerate)
//   cotangent_frame(N, dp1, dp2, duv1, duv2, T, B)   the tangent frame from screen derivatives
//   mapped_normal(N, T, B, r, g)           the normal map's normal in that frame (N when degenerate)
//   sun_roughness_floor(radius)            the least roughness that still shows the sun's disc
//   antialiased_roughness(r, dndx, dndy)   roughness widened by the normal's screen variation
//   sun_irradiance(radiance, radius)       the disc's irradiance, radiance × π sin²(radius)
//   sun_term(N, V, L, E, base, metallic, a2)          diffuse plus GGX specular of the sun
//   sh_irradiance(harmonics, N, brightness)  the ambient irradiance of the sky at N
//   closest_on_segment(a, b, p)            the light's nearest point to p (a when a = b)
//   light_falloff(d, radius, softening)    the light's windowed inverse-square falloff
//   light_contribution(P, N, a, b, radius, colour, softening, wrap)   one light's diffuse share
//   ambient_term / light_term / cap_colour the ambient, the point lights' and a cap's colour
//   roughness_a2(r)                        GGX's a2 = (r²)²
//   default_material()                     what a material index past the table reads
#ifndef VEY_SHADER_COMMON_SHADE
#define VEY_SHADER_COMMON_SHADE

#include "shader-common/src/material.hpp"
#include "shader-common/src/prelude.hpp"
#include "shader-common/src/sky.hpp"

VEY_BEGIN

const float kShadePi = 3.14159265f;
const float kRoughnessLeast = 0.045f;
const float kSpecularVarianceCap = 0.18f;
const float kShadeFloatMax = 3.40282347e38f;

VEY_FN float shade_clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }  // NaN → 0

VEY_FN vec3 scaled3(vec3 v, float s) {
  VEY_PRECISE vec3 r = vec3(v.x * s, v.y * s, v.z * s);
  return r;
}

// Zero when the squared length is not a finite positive number.
VEY_FN vec3 surface_normal(vec3 n) {
  VEY_PRECISE float l2 = length_squared(n);
  if (!(l2 > 0.0f && l2 <= kShadeFloatMax)) return vec3(0.0f, 0.0f, 0.0f);
  VEY_PRECISE float l = sqrt(l2);
  VEY_PRECISE vec3 u = vec3(n.x / l, n.y / l, n.z / l);
  return u;
}

// T and B scaled by one factor so that the longer is a unit vector: the frame keeps the texture's
// own stretch. Zero where the texture coordinates do not change across the pixel.
VEY_FN void cotangent_frame(vec3 n, vec3 dp1, vec3 dp2, vec2 duv1, vec2 duv2, VEY_OUT(vec3) t, VEY_OUT(vec3) b) {
  VEY_PRECISE vec3 q2 = cross3(dp2, n);
  VEY_PRECISE vec3 q1 = cross3(n, dp1);
  VEY_PRECISE vec3 tt = vec3(q2.x * duv1.x + q1.x * duv2.x, q2.y * duv1.x + q1.y * duv2.x,
                             q2.z * duv1.x + q1.z * duv2.x);
  VEY_PRECISE vec3 bb = vec3(q2.x * duv1.y + q1.x * duv2.y, q2.y * duv1.y + q1.y * duv2.y,
                             q2.z * duv1.y + q1.z * duv2.y);
  VEY_PRECISE float lt = length_squared(tt);
  VEY_PRECISE float lb = length_squared(bb);
  float m = lt;
  if (lb > lt || !(lt == lt)) m = lb;
  VEY_PRECISE float s = 0.0f;
  if (m > 0.0f) s = 1.0f / sqrt(m);
  t = scaled3(tt, s);
  b = scaled3(bb, s);
}

// The tangent-space normal of a normal-map texel's red and green, in the frame (T, −B, N).
VEY_FN vec3 mapped_normal(vec3 n, vec3 t, vec3 b, float red, float green) {
  VEY_PRECISE float x = 2.0f * red - 1.0f;
  VEY_PRECISE float y = 2.0f * green - 1.0f;
  VEY_PRECISE float z = sqrt(max_zero((1.0f - x * x) - y * y));
  vec3 m = unit_or_zero(vec3(x, y, z));
  VEY_PRECISE vec3 p = vec3((m.x * t.x - m.y * b.x) + m.z * n.x, (m.x * t.y - m.y * b.y) + m.z * n.y,
                            (m.x * t.z - m.y * b.z) + m.z * n.z);
  vec3 u = unit_or_zero(p);
  if (length_squared(u) > 0.5f) return u;
  return n;
}

// A surface smoother than this would show the sun's disc as a point.
VEY_FN float sun_roughness_floor(float radius) {
  VEY_PRECISE float s = sqrt(shade_clamp01(sin(radius)) * 0.5f);
  return s;
}

// The normal's variance across the pixel widens the lobe (from the unperturbed normal's
// derivatives), then r is held within [0.045, 1].
VEY_FN float antialiased_roughness(float r, vec3 dndx, vec3 dndy) {
  VEY_PRECISE float k = 0.5f * (length_squared(dndx) + length_squared(dndy));
  if (!(k < kSpecularVarianceCap)) k = kSpecularVarianceCap;
  VEY_PRECISE float r2 = r * r;
  VEY_PRECISE float x = r2 * r2 + k;
  if (!(x < 1.0f)) x = 1.0f;
  VEY_PRECISE float widened = sqrt(sqrt(x));
  return widened > kRoughnessLeast ? widened : kRoughnessLeast;
}

VEY_FN vec3 sun_irradiance(vec3 radiance, float radius) {
  VEY_PRECISE float s = sin(radius);
  VEY_PRECISE float area = kShadePi * (s * s);
  return scaled3(radiance, area);
}

// (diffuse + F D V) E (N·L), with a2 the squared GGX alpha; zero where the sun is not above the
// surface.
VEY_FN vec3 sun_term(vec3 n, vec3 v, vec3 l, vec3 e, vec3 base, float metallic, float a2) {
  VEY_PRECISE float n_dot_l_raw = dot3(n, l);
  if (!(n_dot_l_raw > 0.0f)) return vec3(0.0f, 0.0f, 0.0f);
  vec3 h = unit_or_zero(v + l);
  float n_dot_h = shade_clamp01(dot3(n, h));
  float n_dot_l = shade_clamp01(n_dot_l_raw);
  float v_dot_h = shade_clamp01(dot3(v, h));
  VEY_PRECISE float n_dot_v_abs = abs(dot3(n, v));
  float n_dot_v = n_dot_v_abs > 0.0001f ? n_dot_v_abs : 0.0001f;
  VEY_PRECISE float diffuse_scale = (1.0f - metallic) / kShadePi;
  VEY_PRECISE float f0_dielectric = 0.04f * (1.0f - metallic);
  VEY_PRECISE float c = 1.0f - v_dot_h;
  VEY_PRECISE float c2 = c * c;
  VEY_PRECISE float c5 = (c2 * c2) * c;
  VEY_PRECISE float dn = (n_dot_h * n_dot_h) * (a2 - 1.0f) + 1.0f;
  VEY_PRECISE float distribution = a2 / (kShadePi * (dn * dn));
  VEY_PRECISE float gv = n_dot_l * sqrt((n_dot_v * n_dot_v) * (1.0f - a2) + a2);
  VEY_PRECISE float gl = n_dot_v * sqrt((n_dot_l * n_dot_l) * (1.0f - a2) + a2);
  VEY_PRECISE float g = gv + gl;
  VEY_PRECISE float visibility = 0.5f / (g > 0.000001f ? g : 0.000001f);
  VEY_PRECISE float dv = distribution * visibility;
  VEY_PRECISE vec3 f0 = vec3(f0_dielectric + base.x * metallic, f0_dielectric + base.y * metallic,
                             f0_dielectric + base.z * metallic);
  VEY_PRECISE vec3 fresnel = vec3(f0.x + (1.0f - f0.x) * c5, f0.y + (1.0f - f0.y) * c5, f0.z + (1.0f - f0.z) * c5);
  VEY_PRECISE vec3 term = vec3(((base.x * diffuse_scale + fresnel.x * dv) * e.x) * n_dot_l_raw,
                               ((base.y * diffuse_scale + fresnel.y * dv) * e.y) * n_dot_l_raw,
                               ((base.z * diffuse_scale + fresnel.z * dv) * e.z) * n_dot_l_raw);
  return term;
}

// The sky's nine RGB coefficients (a zero fourth word each), as named members: the programs build
// it from the scene light's uniform, never copying the uniform's array (spirv-link keeps each
// module's array length constant apart, and such a copy then fails validation).
struct SkyHarmonics {
  vec4 c0;
  vec4 c1;
  vec4 c2;
  vec4 c3;
  vec4 c4;
  vec4 c5;
  vec4 c6;
  vec4 c7;
  vec4 c8;
};

#ifdef __cplusplus
inline SkyHarmonics harmonics_of(const SceneLight& light) {
  return {light.sh[0], light.sh[1], light.sh[2], light.sh[3], light.sh[4],
          light.sh[5], light.sh[6], light.sh[7], light.sh[8]};
}
#endif

// The nine band-limited irradiance weights of the order-2 harmonics at unit n, then per channel
// the weighted sum in coefficient order, clamped at 0 and scaled by the sky's brightness.
VEY_FN vec3 sh_irradiance(SkyHarmonics sh, vec3 n, float brightness) {
  VEY_PRECISE float w0 = 0.282094806f;
  VEY_PRECISE float w1 = 0.325735003f * n.y;
  VEY_PRECISE float w2 = 0.325735003f * n.z;
  VEY_PRECISE float w3 = 0.325735003f * n.x;
  VEY_PRECISE float w4 = 0.25f * ((1.09254837f * n.x) * n.y);
  VEY_PRECISE float w5 = 0.25f * ((1.09254837f * n.y) * n.z);
  VEY_PRECISE float w6 = 0.0788479f * (3.0f * (n.z * n.z) - 1.0f);
  VEY_PRECISE float w7 = 0.25f * ((1.09254837f * n.x) * n.z);
  VEY_PRECISE float w8 = 0.136568546f * (n.x * n.x - n.y * n.y);
  VEY_PRECISE vec4 e = ((((((((sh.c0 * w0 + sh.c1 * w1) + sh.c2 * w2) + sh.c3 * w3) + sh.c4 * w4) + sh.c5 * w5) +
                          sh.c6 * w6) + sh.c7 * w7) + sh.c8 * w8);
  VEY_PRECISE vec3 lit = vec3(max_zero(e.x) * brightness, max_zero(e.y) * brightness, max_zero(e.z) * brightness);
  return lit;
}

VEY_FN vec3 closest_on_segment(vec3 a, vec3 b, vec3 p) {
  VEY_PRECISE vec3 ab = vec3(b.x - a.x, b.y - a.y, b.z - a.z);
  VEY_PRECISE float l2 = length_squared(ab);
  if (!(l2 > 0.0f)) return a;
  VEY_PRECISE float t = shade_clamp01(dot3(vec3(p.x - a.x, p.y - a.y, p.z - a.z), ab) / l2);
  VEY_PRECISE vec3 c = vec3(a.x + ab.x * t, a.y + ab.y * t, a.z + ab.z * t);
  return c;
}

// (1 − (d/R)⁴)² / (d² + softening) inside the radius; zero outside it and wherever the value is not
// a positive number below 1e30.
VEY_FN float light_falloff(float d, float radius, float softening) {
  if (!(d < radius)) return 0.0f;
  VEY_PRECISE float q = d / radius;
  VEY_PRECISE float q2 = q * q;
  VEY_PRECISE float window = 1.0f - q2 * q2;
  VEY_PRECISE float f = (window * window) / (d * d + softening);
  return f > 0.0f && f < 1e30f ? f : 0.0f;
}

// One light's diffuse irradiance at P: colour × falloff × the wrapped cosine (N·l + wrap) / (1 + wrap),
// with l towards the light's nearest point (N itself when P lies on the light).
VEY_FN vec3 light_contribution(vec3 p, vec3 n, vec3 a, vec3 b, float radius, vec3 colour, float softening, float wrap) {
  vec3 c = closest_on_segment(a, b, p);
  VEY_PRECISE vec3 to = vec3(c.x - p.x, c.y - p.y, c.z - p.z);
  VEY_PRECISE float d = length3(to);
  float f = light_falloff(d, radius, softening);
  if (!(f > 0.0f)) return vec3(0.0f, 0.0f, 0.0f);
  vec3 l = n;
  if (d > 0.0f) l = vec3(to.x / d, to.y / d, to.z / d);
  VEY_PRECISE float cosine = max_zero((dot3(n, l) + wrap) / (1.0f + wrap));
  VEY_PRECISE float s = f * cosine;
  return scaled3(colour, s);
}

// (r²)²: the squared GGX alpha of a perceptual roughness.
VEY_FN float roughness_a2(float r) {
  VEY_PRECISE float alpha = r * r;
  VEY_PRECISE float a2 = alpha * alpha;
  return a2;
}

VEY_FN vec3 ambient_term(vec3 base, vec3 irradiance, float occlusion) {
  VEY_PRECISE vec3 a = vec3((base.x * irradiance.x) * occlusion, (base.y * irradiance.y) * occlusion,
                            (base.z * irradiance.z) * occlusion);
  return a;
}

// The point lights are diffuse only: base × (1 − metallic) / π × their summed irradiance.
VEY_FN vec3 light_term(vec3 base, float metallic, vec3 sum) {
  VEY_PRECISE float k = (1.0f - metallic) / kShadePi;
  VEY_PRECISE vec3 l = vec3((base.x * k) * sum.x, (base.y * k) * sum.y, (base.z * k) * sum.z);
  return l;
}

// A cap is flat: its colour lit by the sun's irradiance as a white diffuser would be, times the
// cap brightness.
VEY_FN vec3 cap_colour(vec3 base, vec3 irradiance, float brightness) {
  VEY_PRECISE vec3 c = vec3(((base.x * irradiance.x) * brightness) / kShadePi,
                            ((base.y * irradiance.y) * brightness) / kShadePi,
                            ((base.z * irradiance.z) * brightness) / kShadePi);
  return c;
}

// White, non-metallic, fully rough, flat: the fallback textures' slots (white, white, flat normal)
// under neutral factors.
VEY_FN Material default_material() {
  Material m;
  m.base_colour = vec4(1.0f, 1.0f, 1.0f, 1.0f);
  m.emissive = float3_of(vec3(0.0f, 0.0f, 0.0f));
  m.roughness = 1.0f;
  m.metallic = 0.0f;
  m.base_colour_texture = 0u;
  m.normal_texture = 2u;
  m.metallic_roughness_texture = 1u;
  m.emissive_texture = 0u;
  m.reserved_0 = 0u;
  m.reserved_1 = 0u;
  m.reserved_2 = 0u;
  return m;
}

// A texture slot beyond the 1024-texture array reads the last one.
VEY_FN uint texture_slot(uint slot) { return slot < 1023u ? slot : 1023u; }

VEY_END

#endif
