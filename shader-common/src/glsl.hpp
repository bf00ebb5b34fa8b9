// The C++ side of the shared maths' language prelude: the few GLSL types and built-in functions
// that the shared headers use, with the GLSL meaning, so one source compiles in both languages.
// Only what the shared code needs is here; swizzles are not (shared code spells components out).
//
// Float expressions are evaluated as written (the build uses -ffp-contract=off and never
// fast-math): the results must equal the GPU programs' bit for bit.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace vey_shader_common {

using uint = std::uint32_t;

struct vec2 {
  float x = 0.0f, y = 0.0f;
  constexpr vec2() = default;
  constexpr vec2(float x_, float y_) : x(x_), y(y_) {}
  friend constexpr bool operator==(vec2, vec2) = default;
};

struct vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  constexpr vec3() = default;
  constexpr vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr explicit vec3(float s) : x(s), y(s), z(s) {}
  constexpr float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
  constexpr float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  friend constexpr bool operator==(vec3, vec3) = default;
};

struct vec4 {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
  constexpr vec4() = default;
  constexpr vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr vec4(vec3 v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
  constexpr explicit vec4(float s) : x(s), y(s), z(s), w(s) {}
  constexpr float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  constexpr float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  friend constexpr bool operator==(vec4, vec4) = default;
};

// Column-major like GLSL: m[c] is column c, m[c][r] the entry in row r.
struct mat4 {
  vec4 columns[4];
  constexpr mat4() = default;
  constexpr mat4(vec4 c0, vec4 c1, vec4 c2, vec4 c3) : columns{c0, c1, c2, c3} {}
  constexpr const vec4& operator[](int c) const { return columns[c]; }
  constexpr vec4& operator[](int c) { return columns[c]; }
  friend constexpr bool operator==(const mat4&, const mat4&) = default;
};
static_assert(sizeof(vec3) == 12 && sizeof(vec4) == 16 && sizeof(mat4) == 64);

// Component-wise arithmetic, as GLSL defines it.
#define VEY_GLSL_VEC_OPS(V, APPLY)                                                              \
  constexpr V operator+(V a, V b) { return APPLY(a, b, +); }                                    \
  constexpr V operator-(V a, V b) { return APPLY(a, b, -); }                                    \
  constexpr V operator*(V a, V b) { return APPLY(a, b, *); }                                    \
  constexpr V operator/(V a, V b) { return APPLY(a, b, /); }                                    \
  constexpr V operator*(V a, float s) { return a * V(s); }                                      \
  constexpr V operator*(float s, V a) { return V(s) * a; }                                      \
  constexpr V operator/(V a, float s) { return a / V(s); }                                      \
  constexpr V operator/(float s, V a) { return V(s) / a; }                                      \
  constexpr V operator+(V a, float s) { return a + V(s); }                                      \
  constexpr V operator-(V a, float s) { return a - V(s); }                                      \
  constexpr V& operator+=(V& a, V b) { return a = a + b; }                                      \
  constexpr V& operator-=(V& a, V b) { return a = a - b; }                                      \
  constexpr V& operator*=(V& a, float s) { return a = a * s; }
#define VEY_APPLY3(a, b, op) vec3(a.x op b.x, a.y op b.y, a.z op b.z)
#define VEY_APPLY4(a, b, op) vec4(a.x op b.x, a.y op b.y, a.z op b.z, a.w op b.w)
VEY_GLSL_VEC_OPS(vec3, VEY_APPLY3)
VEY_GLSL_VEC_OPS(vec4, VEY_APPLY4)
#undef VEY_GLSL_VEC_OPS
#undef VEY_APPLY3
#undef VEY_APPLY4
constexpr vec4 operator-(vec4 a) { return vec4(-a.x, -a.y, -a.z, -a.w); }
constexpr vec3 operator-(vec3 a) { return vec3(-a.x, -a.y, -a.z); }

// GLSL built-ins with their GLSL meaning. min/max follow the GLSL definition (y < x ? y : x); the
// GPU may answer differently when an operand is NaN, so shared code keeps NaN away from them.
// The one correctly rounded square root the processor computes, as std::sqrt computes it, without
// std::sqrt's errno path: that is a library call on every negative or NaN argument, and on every
// argument wherever the compiler keeps the call instead of the instruction (it did so in the
// inlined guidance step, a twentieth of its time).
inline float sqrt(float x) {
#if defined(__SSE__)
  return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x)));
#else
  return std::sqrt(x);
#endif
}
inline float sin(float x) { return std::sin(x); }
inline float cos(float x) { return std::cos(x); }
inline float acos(float x) { return std::acos(x); }
// GLSL's two-argument atan: the angle of (x, y), in −π … π.
inline float atan(float y, float x) { return std::atan2(y, x); }
inline float exp(float x) { return std::exp(x); }
inline float exp2(float x) { return std::exp2(x); }
inline float log(float x) { return std::log(x); }
inline float log2(float x) { return std::log2(x); }
inline float pow(float x, float y) { return std::pow(x, y); }
inline float abs(float x) { return std::fabs(x); }
inline int abs(int x) { return x < 0 ? -x : x; }
inline float trunc(float x) { return std::trunc(x); }
inline float ceil(float x) { return std::ceil(x); }
inline float floor(float x) { return std::floor(x); }
// rint equals nearbyint in the default rounding mode (ties to even) and, unlike it, inlines.
inline float roundEven(float x) { return std::rint(x); }
inline bool isnan(float x) { return std::isnan(x); }
inline bool isinf(float x) { return std::isinf(x); }
inline float min(float x, float y) { return y < x ? y : x; }
inline float max(float x, float y) { return x < y ? y : x; }
inline float clamp(float x, float lo, float hi) { return min(max(x, lo), hi); }
inline uint min(uint x, uint y) { return y < x ? y : x; }
inline uint max(uint x, uint y) { return x < y ? y : x; }
inline int min(int x, int y) { return y < x ? y : x; }
inline int max(int x, int y) { return x < y ? y : x; }
inline float sign(float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f; }
inline uint floatBitsToUint(float x) { return std::bit_cast<uint>(x); }
inline float uintBitsToFloat(uint x) { return std::bit_cast<float>(x); }

// A fixed-point 3-vector of integer steps of a unit (the units are in units.hpp). The GPU sees
// the same three words as a plain Int3.
template <class Unit>
struct Fixed {
  int x = 0, y = 0, z = 0;
  constexpr Fixed() = default;
  constexpr Fixed(int x_, int y_, int z_) : x(x_), y(y_), z(z_) {}
  friend constexpr bool operator==(const Fixed&, const Fixed&) = default;
  // The value in the unit's physical terms (m/s, m/s², rad/s, rad/s²).
  [[nodiscard]] constexpr vec3 value() const {
    return vec3(float(x) * Unit::kStep, float(y) * Unit::kStep, float(z) * Unit::kStep);
  }
};

}  // namespace vey_shader_common
