// The cross-check kernels: one case of input words to output words, written once and run both by
// the C++ test and by check.comp on the GPU, so the two sides call the shared functions with the
// same arguments. Word 0 of the input names the operation; the rest are its arguments.
#ifndef VEY_SHADER_COMMON_TEST_KERNELS
#define VEY_SHADER_COMMON_TEST_KERNELS

#include "shader-common/src/impostor.hpp"
#include "shader-common/src/cull.hpp"
#include "shader-common/src/missile.hpp"
#include "shader-common/src/overlay.hpp"
#include "shader-common/src/post.hpp"
#include "shader-common/src/sky.hpp"
#include "shader-common/src/fade.hpp"
#include "shader-common/src/rock.hpp"
#include "shader-common/src/shade.hpp"

VEY_BEGIN

const int kKernelInWords = 96;
const int kKernelOutWords = 32;

struct KernelIn {
  uint w[96];
};
struct KernelOut {
  uint w[32];
};

const uint kOpTicksOf = 1u;
const uint kOpGridMoved = 2u;
const uint kOpOrientationRound = 3u;
const uint kOpOrientationGet = 4u;
const uint kOpInCone = 5u;
const uint kOpUnitOrZero = 6u;
const uint kOpSegmentAt = 10u;
const uint kOpSegmentNext = 11u;
const uint kOpRotations = 12u;
const uint kOpMissileStep = 20u;
const uint kOpShipPlace = 21u;
const uint kOpProject = 22u;
const uint kOpPost = 23u;
const uint kOpExposureBin = 24u;
const uint kOpExposureReduce = 25u;
const uint kOpBloom = 26u;
const uint kOpTonemap = 27u;
const int kReducePairs = 37;
const uint kOpSky = 40u;
const uint kOpFlare = 41u;
const uint kOpCullTier = 60u;
const uint kOpCullPose = 61u;
const uint kOpCullAim = 62u;
const uint kOpCullMissile = 63u;
const uint kOpFade = 50u;
const uint kOpSurface = 51u;
const uint kOpSun = 52u;
const uint kOpLight = 53u;
const uint kOpRock = 54u;
const uint kOpImpostorViews = 70u;
const uint kOpImpostorMarch = 71u;
const uint kOpLeadTime = 80u;
const uint kOpRoundSchedule = 81u;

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
// Every word 0: a kernel's output before it writes its own.
VEY_FN KernelOut zeroed_out() {
  KernelOut r;
  for (int i = 0; i < kKernelOutWords; ++i) r.w[i] = 0u;
  return r;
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
  KernelOut r = zeroed_out();
  uint op = a.w[0];
  if (op == kOpTicksOf) {
    r.w[0] = ticks_of(arg_f(a, 1));
  } else if (op == kOpGridMoved) {
    GridPos moved;
    r.w[0] = grid_moved(arg_grid(a, 1), arg_vec3(a, 4), moved) ? 1u : 0u;
    put_grid(r, 1, moved);
  } else if (op == kOpOrientationRound) {
    Orientation o;
    r.w[0] = orientation_round(arg_vec4(a, 1), o) ? 1u : 0u;
    put_i(r, 1, o.components[0]);
    put_i(r, 2, o.components[1]);
    put_i(r, 3, o.components[2]);
    r.w[4] = o.largest;
  } else if (op == kOpOrientationGet) {
    Orientation o;
    o.components[0] = arg_i(a, 1);
    o.components[1] = arg_i(a, 2);
    o.components[2] = arg_i(a, 3);
    o.largest = a.w[4];
    put_vec4(r, 0, orientation_get(o));
  } else if (op == kOpInCone) {
    r.w[0] = in_cone(arg_vec3(a, 1), arg_vec3(a, 4), arg_f(a, 7)) ? 1u : 0u;
  } else if (op == kOpUnitOrZero) {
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
  KernelOut r = zeroed_out();
  uint op = a.w[0];
  if (op == kOpSegmentAt) {
    MotionSample s;
    r.w[0] = segment_at(arg_segment(a, 1), arg_f(a, 20), s) ? 1u : 0u;
    put_grid(r, 1, s.position);
    put_vec3(r, 4, s.velocity);
    put_vec3(r, 7, s.angular_velocity);
    put_vec4(r, 28, s.orientation);
  } else if (op == kOpSegmentNext) {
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
  } else if (op == kOpRotations) {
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

VEY_FN Float3 arg_float3(KernelIn a, int i) { return float3_of(arg_vec3(a, i)); }

// Words 1–10 the missile, 11–24 the flight, 25 target present, 26 its start tick, 27–45 its
// segment, 46 launch state present, 47–65 the launch state, 66 the tick.
VEY_FN KernelOut run_missile_kernel(KernelIn a) {
  KernelOut r = zeroed_out();
  MissileState m;
  m.phase = a.w[1];
  m.position = arg_grid(a, 2);
  m.velocity = arg_float3(a, 5);
  m.fuel = arg_f(a, 8);
  m.launch_tick = a.w[9];
  m.expiry_tick = a.w[10];
  MissileFlight f;
  f.boost_s = arg_f(a, 11);
  f.boost_acceleration = arg_f(a, 12);
  f.cruise_acceleration = arg_f(a, 13);
  f.cruise_lateral_limit = arg_f(a, 14);
  f.cruise_gain = arg_f(a, 15);
  f.terminal_range_m = arg_f(a, 16);
  f.drag = arg_f(a, 17);
  f.fuze_m = arg_f(a, 18);
  f.lifetime_s = arg_f(a, 19);
  f.spent_grace_s = arg_f(a, 20);
  f.eject_mps = arg_f(a, 21);
  f.rise_s = arg_f(a, 22);
  f.rise_acceleration = arg_f(a, 23);
  f.null_time_constant_s = arg_f(a, 24);
  TargetMotion target;
  target.start_tick = a.w[26];
  target.segment = arg_segment(a, 27);
  LaunchState ls;
  ls.orientation = float4_of(arg_vec4(a, 47));
  ls.position = arg_grid(a, 51);
  ls.velocity = arg_float3(a, 54);
  ls.angular_velocity = arg_float3(a, 57);
  ls.semi_axes = arg_float3(a, 60);
  ls.wrap_axis = arg_float3(a, 63);
  bool shaped = false;
  r.w[0] = missile_step(m, f, a.w[25] != 0u, target, a.w[46] != 0u, ls, a.w[66], shaped) ? 1u : 0u;
  r.w[1] = shaped ? 1u : 0u;
  r.w[2] = m.phase;
  put_grid(r, 3, m.position);
  put_vec3(r, 6, vec3_of(m.velocity));
  put_f(r, 9, m.fuel);
  r.w[10] = m.launch_tick;
  r.w[11] = m.expiry_tick;
  return r;
}

// Words 1–28 a ShipRow, 29 the tick, 30 the fraction, 31–33 an origin.
VEY_FN KernelOut run_view_kernel(KernelIn a) {
  KernelOut r = zeroed_out();
  uint op = a.w[0];
  if (op == kOpShipPlace) {
    ShipRow row;
    row.position = arg_grid(a, 1);
    row.start_tick = a.w[4];
    row.velocity.x = arg_i(a, 5);
    row.velocity.y = arg_i(a, 6);
    row.velocity.z = arg_i(a, 7);
    row.kind_word = a.w[8];
    row.acceleration.x = arg_i(a, 9);
    row.acceleration.y = arg_i(a, 10);
    row.acceleration.z = arg_i(a, 11);
    row.smoothing_tick = a.w[12];
    row.orientation.components[0] = arg_i(a, 13);
    row.orientation.components[1] = arg_i(a, 14);
    row.orientation.components[2] = arg_i(a, 15);
    row.orientation.largest = a.w[16];
    row.angular_velocity.x = arg_i(a, 17);
    row.angular_velocity.y = arg_i(a, 18);
    row.angular_velocity.z = arg_i(a, 19);
    row.smoothing_fraction = arg_f(a, 20);
    row.angular_acceleration.x = arg_i(a, 21);
    row.angular_acceleration.y = arg_i(a, 22);
    row.angular_acceleration.z = arg_i(a, 23);
    row.live = a.w[24];
    row.smoothing_offset = arg_float3(a, 25);
    row.identity_word = a.w[28];
    ShipPlace place = ship_place(row, a.w[29], arg_f(a, 30));
    Pose pose = place_pose(place, arg_grid(a, 31));
    put_vec3(r, 0, place.metres);
    put_grid(r, 3, place.grid);
    put_f(r, 6, pose.position[0]);
    put_f(r, 7, pose.position[1]);
    put_f(r, 8, pose.position[2]);
    put_f(r, 9, pose.position[3]);
    put_vec4(r, 28, place.rotation);
  } else if (op == kOpProject) {
    // Words 1–16 view_projection, 17 near, 18–21 the rectangle, 22–24 the point.
    View view;
    for (int c = 0; c < 4; ++c) view.view_projection[c] = arg_vec4(a, 1 + 4 * c);
    view.near = arg_f(a, 17);
    vec3 screen;
    r.w[0] = draw_project(view, arg_vec4(a, 18), arg_vec3(a, 22), screen) ? 1u : 0u;
    put_vec3(r, 1, screen);
    put_vec4(r, 4, overlay_clip(view, arg_vec3(a, 22)));
  } else if (op == kOpPost) {
    put_vec3(r, 0, unpack_sky_texel(a.w[1]));
    put_f(r, 3, float(lane_dispatch_x(a.w[1])));
    r.w[4] = beam_seed_words(a.w[1], a.w[2], a.w[3], a.w[4]);
    r.w[5] = half_extent(a.w[2]);
    put_vec3(r, 20, ictcp(arg_vec3(a, 5)));
    put_f(r, 23, exposure_from_ev(arg_f(a, 8), arg_f(a, 9), arg_f(a, 10)));
    put_vec3(r, 24, equirect_direction(arg_f(a, 11), arg_f(a, 12)));
    put_vec3(r, 27, sun_radiance(arg_vec3(a, 5), arg_f(a, 13)));
  }
  return r;
}


// Exposure, bloom and tone mapping. The reduce takes its histogram as up to 37 (bin, count) pairs.
VEY_FN KernelOut run_post_kernel(KernelIn a) {
  KernelOut r = zeroed_out();
  uint op = a.w[0];
  if (op == kOpExposureBin) {
    float l = histogram_luminance(arg_vec3(a, 1), arg_vec3(a, 4), arg_f(a, 7), arg_f(a, 8));
    put_f(r, 0, l);
    r.w[1] = exposure_bin(l);
    r.w[2] = exposure_bin(arg_f(a, 9));
    put_f(r, 3, bin_ev(r.w[2]));
  } else if (op == kOpExposureReduce) {
    ExposureParams p;
    p.ev_floor = arg_f(a, 1);
    p.ev_ceiling = arg_f(a, 2);
    p.adapt_up = arg_f(a, 3);
    p.adapt_down = arg_f(a, 4);
    p.low_percentile = arg_f(a, 5);
    p.high_percentile = arg_f(a, 6);
    p.exposure_scale = arg_f(a, 7);
    p.exposure_bias = arg_f(a, 8);
    p.frame_time = arg_f(a, 9);
    p.mean_blend = arg_f(a, 10);
    p.mean_offset = arg_f(a, 11);
    p.mean_ev_cap = arg_f(a, 12);
    p.sun_luminance = arg_f(a, 13);
    ExposureState previous;
    previous.ev = arg_f(a, 18);
    previous.exposure = arg_f(a, 19);
    uint bins[256];
    for (uint i = 0u; i < kExposureBins; ++i) bins[i] = 0u;
    for (int k = 0; k < kReducePairs && k < int(a.w[20]); ++k) bins[a.w[21 + 2 * k] & 255u] += a.w[22 + 2 * k];
    ExposureState next = reduce_exposure(bins, p, arg_vec3(a, 14), arg_f(a, 17), previous);
    put_f(r, 0, next.ev);
    put_f(r, 1, next.exposure);
    put_f(r, 2, sun_ev(p.ev_floor, p.ev_ceiling, p.sun_luminance, arg_vec3(a, 14), arg_f(a, 17)));
    vec2 evs = histogram_evs(bins, p.low_percentile, p.high_percentile, p.mean_ev_cap);
    put_f(r, 3, evs.x);
    put_f(r, 4, evs.y);
  } else if (op == kOpBloom) {
    vec3 taps[13];
    vec3 kept[13];
    vec3 nine[9];
    for (int i = 0; i < 13; ++i) {
      taps[i] = arg_vec3(a, 1 + 3 * i);
      kept[i] = soft_threshold(taps[i], arg_f(a, 40), arg_f(a, 41), arg_f(a, 42), arg_f(a, 43));
    }
    for (int i = 0; i < 9; ++i) nine[i] = taps[i];
    put_vec3(r, 0, kept[0]);
    put_vec3(r, 3, prefilter_mix(kept));
    put_vec3(r, 6, down_mix(taps));
    put_vec3(r, 9, up_mix(nine));
    vec4 x = up_pairs(arg_f(a, 44));
    vec4 y = up_pairs(arg_f(a, 45));
    put_vec4(r, 12, x);
    put_vec4(r, 16, y);
    put_vec3(r, 20, up_pairs_mix(taps[0], taps[1], taps[2], taps[3], x, y));
  } else if (op == kOpTonemap) {
    Gt7 g;
    g.peak = arg_f(a, 5);
    g.peak_intensity = arg_f(a, 6);
    g.shoulder_limit = arg_f(a, 7);
    g.shoulder_scale = arg_f(a, 8);
    g.shoulder_rate = arg_f(a, 9);
    vec3 mapped = tonemap(arg_vec3(a, 1), a.w[4], g);
    put_vec3(r, 0, mapped);
    put_vec3(r, 3, srgb_encode(mapped));
  }
  return r;
}

// The sky and the sun's disc. Words 1–16 a matrix, 17–18 a clip point, 19–21 a direction d, 22–24
// the sun's direction L, 25 its radius, 26 the drawn radius, 27 r, 28 r's screen width, 29 a u
// derivative, 30 the viewport height, 31–33 the sun's radiance, 34 a pixel angle, 35 the fewest
// pixels. Words 0–15 of the output must agree bit for bit; 16–22 pass through sin or atan (word
// 22 only through the sine of its argument).
VEY_FN KernelOut run_sky_kernel(KernelIn a) {
  KernelOut r = zeroed_out();
  mat4 m;
  for (int c = 0; c < 4; ++c) m[c] = arg_vec4(a, 1 + 4 * c);
  vec4 clip = sky_transform(m, vec4(arg_f(a, 17), arg_f(a, 18), 1.0f, 1.0f));
  put_vec4(r, 0, clip);
  put_vec3(r, 4, sky_direction(m, arg_f(a, 17), arg_f(a, 18)));
  put_f(r, 7, wrap_half(arg_f(a, 29)));
  put_vec3(r, 8, limb_darkening(arg_f(a, 27)));
  put_f(r, 11, disc_edge(arg_f(a, 27), arg_f(a, 28)));
  put_f(r, 12, drawn_radius(arg_f(a, 25), arg_f(a, 34), arg_f(a, 35)));
  vec2 at = sun_pixel(clip, 320.0f, arg_f(a, 30));
  put_f(r, 13, at.x);
  put_f(r, 14, at.y);
  put_f(r, 15, sun_pixel_radius(arg_f(a, 26), arg_f(a, 34)));
  put_f(r, 22, disc_r(arg_vec3(a, 19), arg_vec3(a, 22), sin(arg_f(a, 26))));
  vec2 uv = sky_uv(arg_vec3(a, 19));
  put_f(r, 16, uv.x);
  put_f(r, 17, uv.y);
  put_f(r, 18, pixel_angle(m, arg_f(a, 30)));
  put_vec3(r, 19, disc_radiance(arg_vec3(a, 31), arg_f(a, 25), arg_f(a, 26)));
  return r;
}

// The flare. Words 1–12 the sky parameters, 13 the element, 14 a distance, 15 the covered
// fraction, 16–17 a quad point q, 18–19 a clip point, 20 the aspect, 21 height / width, 22–24 the
// sun's radiance, 25 a probe. Every output word must agree bit for bit.
VEY_FN KernelOut run_flare_kernel(KernelIn a) {
  KernelOut r = zeroed_out();
  SkyParams p;
  p.sky_brightness = arg_f(a, 1);
  p.sun_min_pixels = arg_f(a, 2);
  p.flare_intensity = arg_f(a, 3);
  p.flare_fade = arg_f(a, 4);
  p.flare_floor = arg_f(a, 5);
  p.flare_occlusion = arg_f(a, 6);
  p.glow_size = arg_f(a, 7);
  p.glow_intensity = arg_f(a, 8);
  p.streak_width = arg_f(a, 9);
  p.streak_intensity = arg_f(a, 10);
  p.ring_size = arg_f(a, 11);
  p.ring_intensity = arg_f(a, 12);
  uint element = a.w[13];
  vec2 q = vec2(arg_f(a, 16), arg_f(a, 17));
  put_f(r, 0, flare_strength(p, element, arg_f(a, 14), arg_f(a, 15)));
  vec2 h = flare_half_size(p, element, arg_f(a, 21));
  put_f(r, 1, h.x);
  put_f(r, 2, h.y);
  put_vec3(r, 3, flare_colour(arg_vec3(a, 22)));
  put_f(r, 6, glow_shape(q));
  put_f(r, 7, streak_shape(q));
  put_f(r, 8, ring_shape(q));
  put_f(r, 9, flare_shape(element, q));
  put_f(r, 10, flare_distance(arg_f(a, 18), arg_f(a, 19), arg_f(a, 20)));
  vec2 o = coverage_offset(a.w[25]);
  put_f(r, 11, o.x);
  put_f(r, 12, o.y);
  put_f(r, 13, element_intensity(p, element));
  return r;
}

// The impostor views. Words 1–3 a direction n, 4–5 a view-map point, 6 views per side, 7 a
// distance, 8 a radius, 9–11 a direction towards the object, 12–14 a plane point, 15 a bounding
// radius, 16–18 a ray origin, 19–21 a ray direction, 22 a plane offset, 23–24 a square point.
// Every output word must agree bit for bit.
VEY_FN KernelOut run_impostor_views_kernel(KernelIn a) {
  KernelOut r = zeroed_out();
  vec2 uv = octahedral_uv(arg_vec3(a, 1));
  put_f(r, 0, uv.x);
  put_f(r, 1, uv.y);
  ViewCells cells = view_cells(vec2(arg_f(a, 4), arg_f(a, 5)), a.w[6]);
  r.w[2] = cells.first;
  r.w[3] = cells.second;
  r.w[4] = cells.third;
  put_vec3(r, 5, cells.weights);
  put_f(r, 8, quad_half_size(arg_f(a, 7), arg_f(a, 8)));
  QuadAxes q = quad_axes(arg_vec3(a, 9));
  put_vec3(r, 9, q.right);
  put_vec3(r, 12, q.up);
  vec3 n = view_direction(cells.first, a.w[6]);
  put_vec3(r, 15, n);
  ImageAxes axes = image_axes(n);
  put_vec3(r, 18, axes.a);
  put_vec3(r, 21, axes.b);
  vec2 p = plane_uv(arg_vec3(a, 12), axes, arg_f(a, 15));
  put_f(r, 24, p.x);
  put_f(r, 25, p.y);
  put_f(r, 26, plane_hit(arg_vec3(a, 16), arg_vec3(a, 19), n, arg_f(a, 22)));
  put_vec3(r, 27, octahedral_direction(vec2(arg_f(a, 23), arg_f(a, 24))));
  return r;
}

// The slab march's figures and the dot. Words 1 a footprint, 2 mip levels, 3 a cell
// size, 4 a level, 5 a plane index, 6 a radius, 7–8 a slab texel, 9 a plane offset, 10 a size in
// pixels, 11 a projection scale, 12 a viewport height, 13 a distance, 14 a disc distance. Word 0
// passes through log2; every other word must agree bit for bit.
VEY_FN KernelOut run_impostor_march_kernel(KernelIn a) {
  KernelOut r = zeroed_out();
  put_f(r, 0, atlas_level(arg_f(a, 1), a.w[2]));
  put_f(r, 1, half_texel(a.w[3], arg_f(a, 4)));
  put_f(r, 2, slab_offset(a.w[5], arg_f(a, 6)));
  r.w[3] = slab_hit(arg_f(a, 9), arg_f(a, 7), arg_f(a, 8), arg_f(a, 6)) ? 1u : 0u;
  float size = dot_true_size(arg_f(a, 6), arg_f(a, 11), arg_f(a, 12), arg_f(a, 13));
  put_f(r, 4, size);
  put_f(r, 5, dot_radius(arg_f(a, 10)));
  put_f(r, 6, dot_coverage(dot_radius(arg_f(a, 10)), arg_f(a, 14)));
  put_f(r, 7, dot_brightness(arg_f(a, 10)));
  return r;
}

// The cull's per-step maths. Tier: raw threshold 1, mesh tiers 2, tier count 3, k 4, bias 5,
// minimum size 6, radius 7, distance 8, projection scale 9, fade word 10, object 11, near objects
// and words 12–15, group factor 16, viewport height 17.
VEY_FN KernelOut run_cull_tier_kernel(KernelIn a) {
  KernelOut r = zeroed_out();
  KindRow kind;
  kind.mesh_tiers = a.w[2];
  kind.tier_count = a.w[3];
  float t = cull_threshold(arg_f(a, 1), kind, a.w[4], arg_f(a, 5), arg_f(a, 6));
  put_f(r, 0, t);
  float size = cull_size(arg_f(a, 7), arg_f(a, 8), arg_f(a, 9));
  put_f(r, 1, size);
  r.w[2] = keeps_coarser(size, t) ? 1u : 0u;
  r.w[3] = fade_level(size, t);
  r.w[4] = partner_fade(a.w[10]);
  r.w[5] = near_word(a.w[11], a.w[12], a.w[13], a.w[14], a.w[15]);
  r.w[6] = group_shown(size, arg_f(a, 16), arg_f(a, 17)) ? 1u : 0u;
  return r;
}

// Poses: a parent pose 1–8, a model pose 9–16, an extra rotation 17–20, a centre 21–23, a scale
// 24, grid positions 25–27 and 28–30, an offset 31–33.
VEY_FN KernelOut run_cull_pose_kernel(KernelIn a) {
  KernelOut r = zeroed_out();
  Pose parent = pose_of(arg_vec3(a, 1), arg_f(a, 4), arg_vec4(a, 5));
  ModelPose child;
  child.translation = float3_of(arg_vec3(a, 9));
  child.scale = arg_f(a, 12);
  child.rotation[0] = arg_f(a, 13);
  child.rotation[1] = arg_f(a, 14);
  child.rotation[2] = arg_f(a, 15);
  child.rotation[3] = arg_f(a, 16);
  Pose p = compose(parent, child, arg_vec4(a, 17));
  for (int i = 0; i < 4; ++i) {
    put_f(r, i, p.position[i]);
    put_f(r, 4 + i, p.rotation[i]);
  }
  put_vec3(r, 8, sphere_centre(parent, float3_of(arg_vec3(a, 21)), arg_f(a, 24)));
  put_vec3(r, 11, relative_metres(arg_grid(a, 25), arg_grid(a, 28), arg_vec3(a, 31)));
  put_vec3(r, 14, mount_direction(parent, arg_vec3(a, 21)));
  put_vec4(r, 17, aim_or_ahead(arg_vec4(a, 17)));
  return r;
}

// Aim: a current rotation 1–4, a snap flag 5, a direction 6–8, an arc 9–11, a step 12, current
// and target angles 13–16, the step counter 17.
VEY_FN KernelOut run_cull_aim_kernel(KernelIn a) {
  KernelOut r = zeroed_out();
  MountArc arc;
  arc.yaw_half_arc = arg_f(a, 9);
  arc.pitch_low = arg_f(a, 10);
  arc.pitch_high = arg_f(a, 11);
  arc.reserved = 0u;
  put_vec4(r, 0, aim_turn(arg_vec4(a, 1), a.w[5] != 0u, arg_vec3(a, 6), arc, arg_f(a, 12)));
  AimAngles target = aim_target(arg_vec3(a, 6), arc);
  put_f(r, 4, target.yaw);
  put_f(r, 5, target.pitch);
  AimAngles now;
  now.yaw = arg_f(a, 13);
  now.pitch = arg_f(a, 14);
  AimAngles to;
  to.yaw = arg_f(a, 15);
  to.pitch = arg_f(a, 16);
  AimAngles moved = aim_toward(now, to, arc.yaw_half_arc, arg_f(a, 12));
  put_f(r, 6, moved.yaw);
  put_f(r, 7, moved.pitch);
  put_vec4(r, 8, aim_rotation(moved));
  AimAngles back = aim_angles_of(rotate(aim_rotation(moved), vec3(1.0f, 0.0f, 0.0f)));
  put_f(r, 12, back.yaw);
  put_f(r, 13, back.pitch);
  r.w[14] = previous_step(a.w[17]);
  return r;
}

// Missiles: row tick 1, velocity 2–4, step offset 5–7, tick 8, fraction 9, phase 10, flight
// figures 1, 2 and 12 at 11–13, fade 14.
VEY_FN KernelOut run_cull_missile_kernel(KernelIn a) {
  KernelOut r = zeroed_out();
  Float3 velocity = float3_of(arg_vec3(a, 2));
  put_vec3(r, 0, missile_offset(a.w[1], velocity, float3_of(arg_vec3(a, 5)), a.w[8], arg_f(a, 9)));
  put_vec4(r, 3, missile_rotation(velocity));
  float burn = missile_burn(a.w[10], arg_f(a, 11), arg_f(a, 12), arg_f(a, 13));
  put_f(r, 7, burn);
  r.w[8] = burn_byte(burn);
  r.w[9] = missile_fade(a.w[14], burn_byte(burn));
  return r;
}

VEY_FN vec2 arg_vec2(KernelIn a, int i) { return vec2(arg_f(a, i), arg_f(a, i + 1)); }
VEY_FN Int3 arg_int3(KernelIn a, int i) {
  Int3 p;
  p.x = arg_i(a, i);
  p.y = arg_i(a, i + 1);
  p.z = arg_i(a, i + 2);
  return p;
}

// The mesh programs' shading. Fade: words 1–2 a pixel, 3 the fade word, 4 the near word, 5 the
// near-fade distance, 6 its rate, 7 the distance d, 8 the cap opacity, 9 an alpha, 10 a fraction.
// Surface: 1–3 N, 4–6 dp1, 7–9 dp2, 10–11 duv1, 12–13 duv2, 14–15 a normal texel's red and green,
// 16 a roughness, 17–19 dN/dx, 20–22 dN/dy, 23 the sun's radius, 24–26 its radiance (words 15–18
// of the output pass through sin), 27 a texture slot. Sun: 1–3 N, 4–6 V, 7–9 L, 10–12 E, 13–15 base colour, 16
// metallic, 17 a2, 18 sky brightness, 19–54 the scene light's nine SH slots. Light: 1–3 P, 4–6 N,
// 7–9 a, 10–12 b, 13 radius, 14–16 colour, 17 softening, 18 wrap. Rock: 1–3 N, 4–6 the camera's
// grid position, 7 a tile length, 8–10 P, 11–12 base red and green, 13–14 detail red and green,
// 15 albedo scale, 16–18 base colour, 19–21 detail colour.
VEY_FN KernelOut run_shade_kernel(KernelIn a) {
  KernelOut r = zeroed_out();
  uint op = a.w[0];
  if (op == kOpFade) {
    uint index = dither_index(a.w[1], a.w[2]);
    r.w[0] = index;
    r.w[1] = lod_keep(a.w[3], index, arg_f(a, 9)) ? 1u : 0u;
    put_f(r, 2, coverage_alpha(arg_f(a, 10), index));
    put_f(r, 3, near_fraction(a.w[4], arg_f(a, 5), arg_f(a, 6), arg_f(a, 7)));
    put_f(r, 4, near_alpha(a.w[4], arg_f(a, 5), arg_f(a, 6), arg_f(a, 7), index));
    put_f(r, 5, cap_alpha(a.w[4], arg_f(a, 8), index));
  } else if (op == kOpSurface) {
    vec3 n = surface_normal(arg_vec3(a, 1));
    vec3 t;
    vec3 b;
    cotangent_frame(n, arg_vec3(a, 4), arg_vec3(a, 7), arg_vec2(a, 10), arg_vec2(a, 12), t, b);
    put_vec3(r, 0, n);
    put_vec3(r, 3, t);
    put_vec3(r, 6, b);
    put_vec3(r, 9, mapped_normal(n, t, b, arg_f(a, 14), arg_f(a, 15)));
    put_f(r, 12, antialiased_roughness(arg_f(a, 16), arg_vec3(a, 17), arg_vec3(a, 20)));
    r.w[13] = texture_slot(a.w[27]);
    put_f(r, 15, sun_roughness_floor(arg_f(a, 23)));
    put_vec3(r, 16, sun_irradiance(arg_vec3(a, 24), arg_f(a, 23)));
  } else if (op == kOpSun) {
    SkyHarmonics sh;
    sh.c0 = arg_vec4(a, 19);
    sh.c1 = arg_vec4(a, 23);
    sh.c2 = arg_vec4(a, 27);
    sh.c3 = arg_vec4(a, 31);
    sh.c4 = arg_vec4(a, 35);
    sh.c5 = arg_vec4(a, 39);
    sh.c6 = arg_vec4(a, 43);
    sh.c7 = arg_vec4(a, 47);
    sh.c8 = arg_vec4(a, 51);
    put_vec3(r, 0, sun_term(arg_vec3(a, 1), arg_vec3(a, 4), arg_vec3(a, 7), arg_vec3(a, 10), arg_vec3(a, 13),
                            arg_f(a, 16), arg_f(a, 17)));
    put_vec3(r, 3, sh_irradiance(sh, arg_vec3(a, 1), arg_f(a, 18)));
  } else if (op == kOpLight) {
    put_vec3(r, 0, closest_on_segment(arg_vec3(a, 7), arg_vec3(a, 10), arg_vec3(a, 1)));
    vec3 c = closest_on_segment(arg_vec3(a, 7), arg_vec3(a, 10), arg_vec3(a, 1));
    put_f(r, 3, light_falloff(length3(c - arg_vec3(a, 1)), arg_f(a, 13), arg_f(a, 17)));
    put_vec3(r, 4, light_contribution(arg_vec3(a, 1), arg_vec3(a, 4), arg_vec3(a, 7), arg_vec3(a, 10), arg_f(a, 13),
                                      arg_vec3(a, 14), arg_f(a, 17), arg_f(a, 18)));
  } else if (op == kOpRock) {
    vec3 n = arg_vec3(a, 1);
    vec3 u;
    vec3 v;
    rock_frame(n, u, v);
    Int3 camera = arg_int3(a, 4);
    r.w[0] = rock_axis(n);
    // The axes' components are −1, 0 or 1; as integers, since the GPU may give a zero either sign.
    put_i(r, 1, int(u.x));
    put_i(r, 2, int(u.y));
    put_i(r, 3, int(u.z));
    put_i(r, 4, int(v.x));
    put_i(r, 5, int(v.y));
    put_i(r, 6, int(v.z));
    vec2 base = rock_uv(camera, arg_i(a, 7), arg_vec3(a, 8), u, v);
    vec2 detail = rock_uv(rock_detail_camera(camera), arg_i(a, 7), arg_vec3(a, 8), u, v);
    put_f(r, 7, base.x);
    put_f(r, 8, base.y);
    put_f(r, 9, detail.x);
    put_f(r, 10, detail.y);
    put_vec3(r, 11, rock_mapped_normal(n, u, v, arg_vec2(a, 11), arg_vec2(a, 13)));
    put_vec3(r, 14, rock_albedo(arg_vec3(a, 16), arg_vec3(a, 19), arg_f(a, 15)));
    put_i(r, 17, grid_remainder(camera.x, arg_i(a, 7)));
    put_i(r, 18, grid_remainder(camera.y, arg_i(a, 7)));
  }
  return r;
}

// d, v, speed → found, s.
// start, end, interval, slot, now, fraction → has a round, its number, its fire tick and fraction.
VEY_FN KernelOut run_rounds_kernel(KernelIn a) {
  KernelOut r = zeroed_out();
  if (a.w[0] == kOpLeadTime) {
    float s = 0.0f;
    r.w[0] = lead_time(arg_vec3(a, 1), arg_vec3(a, 4), arg_f(a, 7), s) ? 1u : 0u;
    put_f(r, 1, s);
    return r;
  }
  FiringRow f;
  f.muzzle = float3_of(vec3(0.0f, 0.0f, 0.0f));
  f.shooter_word = 0u;
  f.missile_word = 0u;
  f.start_tick = a.w[1];
  f.end_tick = a.w[2];
  f.interval_s = arg_f(a, 3);
  f.flight_s = 0.0f;
  f.shield_word = 0u;
  f.generation = 0u;
  f.shield_flag = 0u;
  uint number = 0u;
  if (!round_number(f, a.w[4], a.w[5], arg_f(a, 6), number)) return r;
  r.w[0] = 1u;
  r.w[1] = number;
  uint tick = 0u;
  float fraction = 0.0f;
  round_fire_time(f, number, tick, fraction);
  r.w[2] = tick;
  put_f(r, 3, fraction);
  return r;
}

VEY_FN KernelOut run_kernel(KernelIn a) {
  if (a.w[0] == kOpLeadTime || a.w[0] == kOpRoundSchedule) return run_rounds_kernel(a);
  if (a.w[0] == kOpImpostorViews) return run_impostor_views_kernel(a);
  if (a.w[0] == kOpImpostorMarch) return run_impostor_march_kernel(a);
  if (a.w[0] == kOpCullTier) return run_cull_tier_kernel(a);
  if (a.w[0] == kOpCullPose) return run_cull_pose_kernel(a);
  if (a.w[0] == kOpCullAim) return run_cull_aim_kernel(a);
  if (a.w[0] == kOpCullMissile) return run_cull_missile_kernel(a);
  if (a.w[0] >= kOpFade) return run_shade_kernel(a);
  if (a.w[0] == kOpSky) return run_sky_kernel(a);
  if (a.w[0] == kOpFlare) return run_flare_kernel(a);
  if (a.w[0] >= kOpExposureBin) return run_post_kernel(a);
  if (a.w[0] >= kOpSegmentAt && a.w[0] <= kOpRotations) return run_motion_kernel(a);
  if (a.w[0] == kOpMissileStep) return run_missile_kernel(a);
  if (a.w[0] >= kOpShipPlace) return run_view_kernel(a);
  return run_units_kernel(a);
}

VEY_END

#endif
