// The sky, the sun's disc and the sun flare: the records the sky pass publishes and the formulas
// its programs share with the CPU. Directions are relative to the camera; clip space is y-up with
// reversed depth.
//
//   SceneLight                            the 176-byte sun and ambient light of a scene
//   SkyParams                             a view's 48 bytes of sky and flare look
//   sky_transform(m, p)                   a column-major 4 × 4 matrix times a point, in one order
//   sky_direction(inverse, ndc)           the unit view direction of a clip-space point at depth 1
//   sky_uv(d)                             the equirectangular texture coordinates of a direction
//   wrap_half(du)                         a derivative of u wrapped into −0.5 … 0.5
//   pixel_angle(inverse, height)          the angle of one pixel at the screen's centre
//   drawn_radius / disc_radiance          the sun drawn at least a few pixels wide, same power
//   disc_r / limb_darkening / disc_edge   where a direction lies on the disc, and how bright
//   sun_clip(view_projection, L)          the sun's clip position (w ≤ 0: behind the camera)
//   sun_pixel / sun_pixel_radius          where the sun lies on the viewport, and how wide
//   coverage_offset(i)                    the i-th of the 64 depth probes around the sun
//   flare_strength / flare_colour         a flare element's brightness and colour
//   glow_shape / streak_shape / ring_shape   the three flare elements' profiles
#ifndef VEY_SHADER_COMMON_SKY
#define VEY_SHADER_COMMON_SKY

#ifdef __cplusplus
#include <array>
#include <span>
#endif
#include "shader-common/src/prelude.hpp"

VEY_BEGIN

// The scene light uniform (176 bytes; std140 and C++ agree: each vec3 is followed by a scalar):
//
// | bytes  | field                                                              |
// |--------|--------------------------------------------------------------------|
// | 0–11   | direction towards the sun (unit vector)                            |
// | 12–15  | sun angular radius, radians                                        |
// | 16–27  | sun radiance (RGB)                                                 |
// | 28–31  | zero                                                               |
// | 32–175 | nine SH coefficients of the sky's irradiance: RGB, then a zero word |
struct SceneLight {
  vec3 direction;
  float radius;
  vec3 sun_radiance;
  float zero;
  vec4 sh[9];
};

// The sky parameters of a view (12 floats, 48 bytes), in the tuning's order.
struct SkyParams {
  float sky_brightness;
  float sun_min_pixels;
  float flare_intensity;
  float flare_fade;
  float flare_floor;
  float flare_occlusion;
  float glow_size;
  float glow_intensity;
  float streak_width;
  float streak_intensity;
  float ring_size;
  float ring_intensity;
};

const uint kFlareGlow = 0u;
const uint kFlareStreak = 1u;
const uint kFlareRing = 2u;
const int kCoverageProbes = 64;
// The limb-darkening coefficients per channel, and 1 / (1 − u/3): the darkened disc's mean
// radiance then equals an even disc's.
const float kLimbR = 0.56f;
const float kLimbG = 0.63f;
const float kLimbB = 0.73f;
const float kLimbMeanR = 1.22950816f;
const float kLimbMeanG = 1.26582277f;
const float kLimbMeanB = 1.32158589f;
const float kDiscRadianceCap = 65000.0f;

VEY_FN float sky_clamp01(float x) { return x > 0.0f ? min(x, 1.0f) : 0.0f; }  // NaN → 0
// smoothstep(0, 1, x) for x in 0 … 1, in one order on both sides.
VEY_FN float sky_smooth(float x) {
  VEY_PRECISE float s = x * x * (3.0f - 2.0f * x);
  return s;
}

VEY_FN vec4 sky_transform(mat4 m, vec4 p) {
  VEY_PRECISE vec4 c =
      vec4((((m[0][0] * p.x) + (m[1][0] * p.y)) + (m[2][0] * p.z)) + (m[3][0] * p.w),
           (((m[0][1] * p.x) + (m[1][1] * p.y)) + (m[2][1] * p.z)) + (m[3][1] * p.w),
           (((m[0][2] * p.x) + (m[1][2] * p.y)) + (m[2][2] * p.z)) + (m[3][2] * p.w),
           (((m[0][3] * p.x) + (m[1][3] * p.y)) + (m[2][3] * p.z)) + (m[3][3] * p.w));
  return c;
}

// The direction of the point at clip (x, y) on the near plane: the inverse view-projection's image
// at depth 1, normalised (zero when the image is degenerate).
VEY_FN vec3 sky_direction(mat4 inv, float ndc_x, float ndc_y) {
  VEY_PRECISE vec4 h = sky_transform(inv, vec4(ndc_x, ndc_y, 1.0f, 1.0f));
  VEY_PRECISE vec3 p = vec3(h.x / h.w, h.y / h.w, h.z / h.w);
  return unit_or_zero(p);
}

// u = 0.5 looks along −z and grows towards +x; v = 0 is straight up (+y), 0.5 the horizon.
VEY_FN vec2 sky_uv(vec3 d) {
  VEY_PRECISE float horizontal = sqrt(d.x * d.x + d.z * d.z);
  VEY_PRECISE float u = atan(d.x, -d.z) / 6.2831855f + 0.5f;
  VEY_PRECISE float v = atan(horizontal, d.y) / 3.1415927f;
  // Straight up or down every u is the same point; atan(0, 0) is undefined on the GPU.
  if (!(horizontal > 0.0f)) u = 0.5f;
  return vec2(u, v);
}

// A screen derivative of u taken across the seam at u = 0 / 1 is almost ±1: it is wrapped, so the
// sampler does not fall to the smallest level along the seam.
VEY_FN float wrap_half(float du) {
  VEY_PRECISE float w = du - floor(du + 0.5f);
  return w;
}

// The angle between two unit directions, accurate also for tiny angles.
VEY_FN float angle_between(vec3 a, vec3 b) { return atan(length3(cross3(a, b)), dot3(a, b)); }

// The angle that one pixel spans at the screen's centre (a point one pixel up is 2 / height away
// in clip space).
VEY_FN float pixel_angle(mat4 inv, float height) {
  return angle_between(sky_direction(inv, 0.0f, 0.0f), sky_direction(inv, 0.0f, 2.0f / height));
}

VEY_FN float drawn_radius(float radius, float pixel, float min_pixels) {
  VEY_PRECISE float least = pixel * min_pixels;
  return max(radius, least);
}

// The drawn disc's radiance: the true disc's power spread over the drawn one, brightened so that
// the limb-darkened mean is the true radiance; each channel at most 65000.
VEY_FN vec3 disc_radiance(vec3 sun_radiance, float radius, float drawn) {
  VEY_PRECISE float s = sin(radius);
  VEY_PRECISE float t = sin(drawn);
  VEY_PRECISE float spread = (s * s) / (t * t);
  VEY_PRECISE vec3 r = vec3(sun_radiance.x * kLimbMeanR * spread, sun_radiance.y * kLimbMeanG * spread,
                            sun_radiance.z * kLimbMeanB * spread);
  return vec3(min(max_zero(r.x), kDiscRadianceCap), min(max_zero(r.y), kDiscRadianceCap),
              min(max_zero(r.z), kDiscRadianceCap));
}

// Where d lies on the disc of radius `drawn` around L, given sin(drawn) (the same for every
// pixel): 0 at the centre, 1 at the rim. Away from the sun's side of the sky it is at least 2, and
// there it takes the value it reaches at the side's edge, 1 / sin(drawn): a jump at the edge would
// make r's screen width huge along a great circle of the sky, and the disc's soft edge would light
// that circle.
VEY_FN float disc_r(vec3 d, vec3 l, float sin_drawn) {
  VEY_PRECISE float c = dot3(d, l);
  if (!(c > 0.0f)) {
    VEY_PRECISE float edge = 1.0f / sin_drawn;
    return edge > 2.0f ? edge : 2.0f;
  }
  VEY_PRECISE vec3 off = vec3(d.x - l.x * c, d.y - l.y * c, d.z - l.z * c);
  VEY_PRECISE float r = length3(off) / sin_drawn;
  return r;
}

VEY_FN vec3 limb_darkening(float r) {
  VEY_PRECISE float m = min(r, 1.0f);
  VEY_PRECISE float k = 1.0f - sqrt(max_zero(1.0f - m * m));
  VEY_PRECISE vec3 l = vec3(1.0f - kLimbR * k, 1.0f - kLimbG * k, 1.0f - kLimbB * k);
  return l;
}

// The disc's coverage at its anti-aliased edge; `fw` is the screen width of r.
VEY_FN float disc_edge(float r, float fw) {
  VEY_PRECISE float x = (1.0f + 0.5f * fw - r) / max(fw, 0.000001f);
  return sky_smooth(sky_clamp01(x));
}

VEY_FN vec4 sun_clip(mat4 view_projection, vec3 l) { return sky_transform(view_projection, vec4(l, 0.0f)); }

// The sun's position in pixels from the viewport's top-left corner, from its clip position (w > 0).
VEY_FN vec2 sun_pixel(vec4 clip, float width, float height) {
  VEY_PRECISE float x = (clip.x / clip.w * 0.5f + 0.5f) * width;
  VEY_PRECISE float y = (0.5f - clip.y / clip.w * 0.5f) * height;
  return vec2(x, y);
}

// The drawn sun's radius in pixels, at least one.
VEY_FN float sun_pixel_radius(float drawn, float pixel) {
  VEY_PRECISE float r = drawn / pixel;
  return r > 1.0f ? r : 1.0f;
}

// Probe i of the 8 × 8 grid around the sun, in sun radii.
VEY_FN vec2 coverage_offset(uint i) {
  return vec2((float(i % 8u) + 0.5f) / 4.0f - 1.0f, (float(i / 8u) + 0.5f) / 4.0f - 1.0f);
}

// The aspect-corrected distance of a clip-space point (x, y) from the screen's centre.
VEY_FN float flare_distance(float x, float y, float aspect) {
  VEY_PRECISE float ax = x * aspect;
  VEY_PRECISE float d = sqrt(ax * ax + y * y);
  return d;
}

VEY_FN float element_intensity(SkyParams p, uint element) {
  if (element == kFlareGlow) return p.glow_intensity;
  if (element == kFlareStreak) return p.streak_intensity;
  return p.ring_intensity;
}

// A flare element's brightness at distance d from the centre with the covered fraction of the sun.
VEY_FN float flare_strength(SkyParams p, uint element, float d, float covered) {
  VEY_PRECISE float t = p.flare_fade > 0.0f ? sky_clamp01(d / p.flare_fade) : 1.0f;
  VEY_PRECISE float fall = (1.0f - t * t) * (1.0f - t * t);
  VEY_PRECISE float shape = p.flare_floor + (1.0f - p.flare_floor) * fall;
  VEY_PRECISE float edge = 1.0f - sky_smooth(sky_clamp01((d - 1.15f) * 0.8f));
  VEY_PRECISE float hidden = 1.0f - sky_clamp01(p.flare_occlusion) * sky_clamp01(covered);
  VEY_PRECISE float s = p.flare_intensity * element_intensity(p, element) * shape * edge * hidden;
  return s;
}

// The element's half size in clip units; the horizontal half is scaled by height / width.
VEY_FN vec2 flare_half_size(SkyParams p, uint element, float height_over_width) {
  vec2 h = vec2(p.ring_size, p.ring_size);
  if (element == kFlareGlow) h = vec2(p.glow_size, p.glow_size);
  if (element == kFlareStreak) h = vec2(p.streak_width, 0.045f * p.streak_width);
  VEY_PRECISE float x = h.x * height_over_width;
  return vec2(x, h.y);
}

// The sun's hue at full brightness: its radiance over its largest channel, white when not positive.
VEY_FN vec3 flare_colour(vec3 sun_radiance) {
  float m = max(max(sun_radiance.x, sun_radiance.y), sun_radiance.z);
  if (!(m > 0.0f)) return vec3(1.0f, 1.0f, 1.0f);
  VEY_PRECISE vec3 c = vec3(sun_radiance.x / m, sun_radiance.y / m, sun_radiance.z / m);
  return c;
}

VEY_FN float sky_falloff(float r2) {
  VEY_PRECISE float f = max_zero(1.0f - r2);
  VEY_PRECISE float f2 = f * f;
  return f2;
}
VEY_FN float glow_shape(vec2 q) {
  VEY_PRECISE float r2 = q.x * q.x + q.y * q.y;
  VEY_PRECISE float g = sky_falloff(r2) / (1.0f + 90.0f * r2);
  return g;
}
VEY_FN float streak_shape(vec2 q) {
  VEY_PRECISE float y2 = q.y * q.y;
  VEY_PRECISE float s = sky_falloff(y2) / (1.0f + 60.0f * y2) * sky_falloff(q.x * q.x);
  return s;
}
VEY_FN float ring_shape(vec2 q) {
  VEY_PRECISE float r2 = q.x * q.x + q.y * q.y;
  VEY_PRECISE float k = (sqrt(r2) - 0.72f) * 18.181818f;
  VEY_PRECISE float band = 1.0f / (1.0f + k * k);
  VEY_PRECISE float g = sky_falloff(r2) * (band * band);
  return g;
}
VEY_FN float flare_shape(uint element, vec2 q) {
  if (element == kFlareGlow) return glow_shape(q);
  if (element == kFlareStreak) return streak_shape(q);
  return ring_shape(q);
}

#ifdef __cplusplus
static_assert(sizeof(SceneLight) == 176 && sizeof(SkyParams) == 48);
namespace sky {
// The scene light of a sun (direction towards it, angular radius, radiance) over an ambient of
// nine SH coefficients, each scaled by `ambient_scale`.
[[nodiscard]] SceneLight scene_light(vec3 direction, float radius, vec3 sun_radiance,
                                     const std::array<vec3, 9>& sh, float ambient_scale);
}  // namespace sky
#endif

VEY_END

#endif
