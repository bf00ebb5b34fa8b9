// The language prelude of the shared maths.
//
// Every header of this component is read twice: by the C++ compiler (inside namespace
// vey_shader_common) and by glslc for the GPU programs (with GL_GOOGLE_include_directive and the
// repository root on the include path). The shared code is written in the subset the two languages
// have in common; the few places where they differ go through these macros:
//
//   VEY_BEGIN / VEY_END     open and close the namespace in C++, nothing in GLSL
//   VEY_FN                  `inline` in C++ (definitions live in headers), nothing in GLSL
//   VEY_OUT(T) / VEY_INOUT(T)  `T&` in C++, `out T` / `inout T` in GLSL
//   VEY_PRECISE             `precise` in GLSL: no contraction or reassociation of the expression
//                           that computes the variable, so the GPU rounds as the CPU does
//   VEY_FIXED(Unit)         a typed `Fixed<Unit>` in C++, the plain `Int3` words in GLSL
//
// Rules for shared code: write every float expression in the order the result is defined in and
// store results that must match into VEY_PRECISE locals; never pass a possibly-NaN value to
// min/max/clamp (the GPU's choice differs from the CPU's), use the explicit helpers below instead;
// no signed integer overflow (C++ would be undefined): wrap through uint; records that go to the
// GPU hold only 32-bit scalars (and the mat4 of View) so std430 lays them out as C++ does.
#ifndef VEY_SHADER_COMMON_PRELUDE
#define VEY_SHADER_COMMON_PRELUDE

#ifdef __cplusplus
#include "shader-common/src/glsl.hpp"
#define VEY_BEGIN namespace vey_shader_common {
#define VEY_END }
#define VEY_FN inline
#define VEY_IN(T) const T&
#define VEY_OUT(T) T&
#define VEY_INOUT(T) T&
#define VEY_PRECISE
#define VEY_FIXED(Unit) Fixed<Unit>
#else
#define VEY_BEGIN
#define VEY_END
#define VEY_FN
#define VEY_IN(T) in T
#define VEY_OUT(T) out T
#define VEY_INOUT(T) inout T
#define VEY_PRECISE precise
#define VEY_FIXED(Unit) Int3
#endif

VEY_BEGIN

// Three 32-bit words as they lie in a GPU record (std430 would align a vec3 or ivec3 to 16 bytes).
struct Int3 {
  int x;
  int y;
  int z;
};
struct Float3 {
  float x;
  float y;
  float z;
};

VEY_FN vec3 vec3_of(Float3 f) { return vec3(f.x, f.y, f.z); }
VEY_FN Float3 float3_of(vec3 v) {
  Float3 f;
  f.x = v.x;
  f.y = v.y;
  f.z = v.z;
  return f;
}
VEY_FN vec3 vec3_of(Int3 i) { return vec3(float(i.x), float(i.y), float(i.z)); }

// Float-to-integer conversions saturate at the type's limits and send NaN to 0; a bare int(x)
// is undefined outside the range on both sides.
VEY_FN int saturating_i32(float x) {
  if (isnan(x)) return 0;
  if (x >= 2147483648.0f) return 2147483647;
  if (x < -2147483648.0f) return -2147483647 - 1;
  return int(x);
}
VEY_FN uint saturating_u32(float x) {
  if (!(x > 0.0f)) return 0u;
  if (x >= 4294967296.0f) return 0xFFFFFFFFu;
  return uint(x);
}

// Rounding to the nearest integer, ties to the even one (a float result).
VEY_FN float rint(float x) { return roundEven(x); }

// max(x, 0) that also sends NaN to 0.
VEY_FN float max_zero(float x) { return x > 0.0f ? x : 0.0f; }

// 32-bit wrapping integer arithmetic (two's complement), defined in both languages.
VEY_FN int wrapping_add(int a, int b) { return int(uint(a) + uint(b)); }
VEY_FN int wrapping_sub(int a, int b) { return int(uint(a) - uint(b)); }

// Dot products and lengths in the one order the results are defined with.
VEY_FN float dot3(vec3 a, vec3 b) {
  VEY_PRECISE float d = (a.x * b.x + a.y * b.y) + a.z * b.z;
  return d;
}
VEY_FN float length_squared(vec3 v) {
  VEY_PRECISE float d = (v.x * v.x + v.y * v.y) + v.z * v.z;
  return d;
}
VEY_FN float length3(vec3 v) {
  VEY_PRECISE float l = sqrt(length_squared(v));
  return l;
}
VEY_FN vec3 cross3(vec3 a, vec3 b) {
  VEY_PRECISE vec3 c = vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  return c;
}

// The guarded unit vector: v / |v| when 0 < |v|² < 1e30, otherwise the zero vector (so zero,
// huge and NaN vectors never turn into NaN directions).
VEY_FN vec3 unit_or_zero(vec3 v) {
  VEY_PRECISE float l2 = length_squared(v);
  if (l2 > 0.0f && l2 < 1e30f) {
    VEY_PRECISE float l = sqrt(l2);
    VEY_PRECISE vec3 n = vec3(v.x / l, v.y / l, v.z / l);
    return n;
  }
  return vec3(0.0f, 0.0f, 0.0f);
}
VEY_FN bool is_zero3(vec3 v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

VEY_END

#endif
