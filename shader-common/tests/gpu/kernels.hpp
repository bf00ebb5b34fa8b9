// The cross-check kernels: one case of input words to output words, written once and run both by
// the C++ test and by check.comp on the GPU, so the two sides call the shared functions with the
// same arguments. Word 0 of the input names the operation; the rest are its arguments.
#ifndef VEY_SHADER_COMMON_TEST_KERNELS
#define VEY_SHADER_COMMON_TEST_KERNELS

#include "shader-common/src/motion.hpp"

VEY_BEGIN

const int kernel_in_words = 96;
const int kernel_out_words = 32;

struct KernelIn {
  uint w[96];
};
struct KernelOut {
  uint w[32];
};

const uint op_ticks_of = 1u;
const uint op_grid_moved = 2u;
const uint op_orientation_round = 3u;
const uint op_orientation_get = 4u;
const uint op_in_cone = 5u;
const uint op_unit_or_zero = 6u;
const uint op_segment_at = 10u;
const uint op_segment_next = 11u;
const uint op_rotations = 12u;

VEY_FN float arg_f(KernelIn a, int i) { return uintBitsToFloat(a.w[i]); }
VEY_FN int arg_i(KernelIn a, int i) { return int(a.w[i]); }
VEY_FN vec3 arg_vec3(KernelIn a, int i) { return vec3(arg_f(a, i), arg_f(a, i + 1), arg_f(a, i + 2)); }
VEY_FN vec4 arg_vec4(KernelIn a, int i) { return vec4(arg_f(a, i), arg_f(a, i + 1), arg_f(a, i + 2), arg_f(a, i + 3)); }
VEY_FN GridPos arg_grid(KernelIn a, int i) {
  GridPos p;
  p.x = arg_i(a, i);
  p.y = arg_i(a, i + 1);
  p.z = arg_i(a, i + 2);
  return p;
}
VEY_FN void put_f(VEY_INOUT(KernelOut) r, int i, float v) { r.w[i] = floatBitsToUint(v); }
VEY_FN void put_i(VEY_INOUT(KernelOut) r, int i, int v) { r.w[i] = uint(v); }
VEY_FN void put_vec3(VEY_INOUT(KernelOut) r, int i, vec3 v) {
  put_f(r, i, v.x);
  put_f(r, i + 1, v.y);
  put_f(r, i + 2, v.z);
}
VEY_FN void put_vec4(VEY_INOUT(KernelOut) r, int i, vec4 v) {
  put_vec3(r, i, vec3(v.x, v.y, v.z));
  put_f(r, i + 3, v.w);
}
VEY_FN void put_grid(VEY_INOUT(KernelOut) r, int i, GridPos p) {
  put_i(r, i, p.x);
  put_i(r, i + 1, p.y);
  put_i(r, i + 2, p.z);
}

VEY_FN KernelOut run_units_kernel(KernelIn a) {
  KernelOut r;
  for (int i = 0; i < kernel_out_words; ++i) r.w[i] = 0u;
  uint op = a.w[0];
  if (op == op_ticks_of) {
    r.w[0] = ticks_of(arg_f(a, 1));
  } else if (op == op_grid_moved) {
    GridPos moved;
    r.w[0] = grid_moved(arg_grid(a, 1), arg_vec3(a, 4), moved) ? 1u : 0u;
    put_grid(r, 1, moved);
  } else if (op == op_orientation_round) {
    Orientation o;
    r.w[0] = orientation_round(arg_vec4(a, 1), o) ? 1u : 0u;
    put_i(r, 1, o.components[0]);
    put_i(r, 2, o.components[1]);
    put_i(r, 3, o.components[2]);
    r.w[4] = o.largest;
  } else if (op == op_orientation_get) {
    Orientation o;
    o.components[0] = arg_i(a, 1);
    o.components[1] = arg_i(a, 2);
    o.components[2] = arg_i(a, 3);
    o.largest = a.w[4];
    put_vec4(r, 0, orientation_get(o));
  } else if (op == op_in_cone) {
    r.w[0] = in_cone(arg_vec3(a, 1), arg_vec3(a, 4), arg_f(a, 7)) ? 1u : 0u;
  } else if (op == op_unit_or_zero) {
    put_vec3(r, 0, unit_or_zero(arg_vec3(a, 1)));
    put_vec3(r, 3, cross3(arg_vec3(a, 1), arg_vec3(a, 4)));
    put_f(r, 6, dot3(arg_vec3(a, 1), arg_vec3(a, 4)));
    put_f(r, 7, arg_f(a, 1) / arg_f(a, 4));
    put_f(r, 8, rint(arg_f(a, 1)));
    put_i(r, 9, saturating_i32(arg_f(a, 1)));
    r.w[10] = saturating_u32(arg_f(a, 1));
  }
  return r;
}

// A MotionSegment from 19 words at i.
VEY_FN MotionSegment arg_segment(KernelIn a, int i) {
  MotionSegment s;
  s.orientation.components[0] = arg_i(a, i);
  s.orientation.components[1] = arg_i(a, i + 1);
  s.orientation.components[2] = arg_i(a, i + 2);
  s.orientation.largest = a.w[i + 3];
  s.position = arg_grid(a, i + 4);
  s.velocity.x = arg_i(a, i + 7);
  s.velocity.y = arg_i(a, i + 8);
  s.velocity.z = arg_i(a, i + 9);
  s.acceleration.x = arg_i(a, i + 10);
  s.acceleration.y = arg_i(a, i + 11);
  s.acceleration.z = arg_i(a, i + 12);
  s.angular_velocity.x = arg_i(a, i + 13);
  s.angular_velocity.y = arg_i(a, i + 14);
  s.angular_velocity.z = arg_i(a, i + 15);
  s.angular_acceleration.x = arg_i(a, i + 16);
  s.angular_acceleration.y = arg_i(a, i + 17);
  s.angular_acceleration.z = arg_i(a, i + 18);
  return s;
}
VEY_FN void put_segment(VEY_INOUT(KernelOut) r, int i, MotionSegment s) {
  put_i(r, i, s.orientation.components[0]);
  put_i(r, i + 1, s.orientation.components[1]);
  put_i(r, i + 2, s.orientation.components[2]);
  r.w[i + 3] = s.orientation.largest;
  put_grid(r, i + 4, s.position);
  put_i(r, i + 7, s.velocity.x);
  put_i(r, i + 8, s.velocity.y);
  put_i(r, i + 9, s.velocity.z);
  put_i(r, i + 10, s.acceleration.x);
  put_i(r, i + 11, s.acceleration.y);
  put_i(r, i + 12, s.acceleration.z);
  put_i(r, i + 13, s.angular_velocity.x);
  put_i(r, i + 14, s.angular_velocity.y);
  put_i(r, i + 15, s.angular_velocity.z);
  put_i(r, i + 16, s.angular_acceleration.x);
  put_i(r, i + 17, s.angular_acceleration.y);
  put_i(r, i + 18, s.angular_acceleration.z);
}

// Segment operations: word 1.. the segment, then their arguments. The orientation words
// (sin and cos inside `turned`) are the last four of each output.
VEY_FN KernelOut run_motion_kernel(KernelIn a) {
  KernelOut r;
  for (int i = 0; i < kernel_out_words; ++i) r.w[i] = 0u;
  uint op = a.w[0];
  if (op == op_segment_at) {
    MotionSample s;
    r.w[0] = segment_at(arg_segment(a, 1), arg_f(a, 20), s) ? 1u : 0u;
    put_grid(r, 1, s.position);
    put_vec3(r, 4, s.velocity);
    put_vec3(r, 7, s.angular_velocity);
    put_vec4(r, 28, s.orientation);
  } else if (op == op_segment_next) {
    Int3 acc;
    acc.x = arg_i(a, 21);
    acc.y = arg_i(a, 22);
    acc.z = arg_i(a, 23);
    Int3 ang;
    ang.x = arg_i(a, 24);
    ang.y = arg_i(a, 25);
    ang.z = arg_i(a, 26);
    MotionSegment next;
    r.w[0] = segment_next(arg_segment(a, 1), a.w[20], acc, ang, next);
    put_segment(r, 1, next);
    put_vec4(r, 28, segment_orientation_after(arg_segment(a, 1), float(a.w[20]) / 20.0f));
  } else if (op == op_rotations) {
    vec4 q = arg_vec4(a, 1);
    vec3 v = arg_vec3(a, 5);
    put_vec3(r, 0, rotate(q, v));
    put_vec4(r, 3, hamilton(q, arg_vec4(a, 8)));
    put_vec4(r, 7, attitude(v, arg_vec3(a, 12)));
    put_vec4(r, 11, normalized_quaternion(q));
    put_vec3(r, 22, dorsal_for(v, q, arg_f(a, 15)));
    put_vec4(r, 28, turned(q, arg_vec3(a, 12)));
  }
  return r;
}

VEY_FN KernelOut run_kernel(KernelIn a) {
  if (a.w[0] >= op_segment_at && a.w[0] <= op_rotations) return run_motion_kernel(a);
  return run_units_kernel(a);
}

VEY_END

#endif
