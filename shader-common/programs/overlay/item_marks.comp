#version 460
// overlay: item_marks. One invocation an item: up to 9 marks in the item's style, drawn around its
// target T (anchor A): circles and segments in space, rings, brackets, arrow heads and lock marks
// in pixels. An item whose anchor does not resolve draws nothing.
#extension GL_EXT_control_flow_attributes : require
#include "compute.glsl"
#include "marks.glsl"
layout(local_size_x = 64) in;

const float kSpin = 0.7139983;  // rad/s: one turn of the target arrows in 8.8 s
// The places an item may emit a mark, in order (the step loop at the end of main).
const uint kItemSteps = 33u;
// cos θ and sin θ of the circle's arrow heads at θ = 0.4 + k π/2 (k = 0 … 3), as the compiler
// folds them for a constant k (cosf and sinf of that float θ): computed in the rolled step loop,
// they came out an ulp or two away.
const float kHeadCos[4] = float[4](0.921060979, -0.389418364, -0.92106092, 0.389418453);
const float kHeadSin[4] = float[4](0.389418334, 0.921060979, -0.389418513, -0.921060979);

// An item's anchors as (position words, kind) and (row, chain row, two words), read field by field
// (a whole row copied out of the buffer does not survive the module's linking).
ivec4 first_a(uint i) {
  return ivec4(items[i].anchor.signed_words[0], items[i].anchor.signed_words[1], items[i].anchor.signed_words[2],
               int(items[i].anchor.words[0]));
}
uvec4 first_b(uint i) {
  return uvec4(items[i].anchor.words[1], items[i].anchor.words[2], items[i].anchor.words[3], items[i].anchor.words[4]);
}
ivec4 second_a(uint i) {
  return ivec4(items[i].second_anchor.signed_words[0], items[i].second_anchor.signed_words[1],
               items[i].second_anchor.signed_words[2], int(items[i].second_anchor.words[0]));
}
uvec4 second_b(uint i) {
  return uvec4(items[i].second_anchor.words[1], items[i].second_anchor.words[2], items[i].second_anchor.words[3],
               items[i].second_anchor.words[4]);
}

// The radius (m) of the drawn-pose row an anchor names: its kind's radius × the pose scale, the
// kind from the ship row for a ship and from the view's cull decision for other rows; 0 for
// other anchors.
float target_radius(ivec4 a, uvec4 b) {
  if (a.w != 1) return 0.0;
  uint row = b.x;
  if (row >= uint(poses.length())) return 0.0;
  uint kind = 0u;
  if (row < params.ship_rows) {
    kind = ship_word(row, 7u);
  } else if (row * kDecisionWords < uint(decision_words.length())) {
    kind = decision_words[row * kDecisionWords];
  }
  if (kind == 0u || kind * kKindRowWords > uint(kind_words.length())) return 0.0;
  return uintBitsToFloat(kind_words[(kind - 1u) * kKindRowWords + 3u]) * poses[row].position_scale.w;
}

// A ship's class size, or `otherwise` for other targets.
float class_size(ivec4 a, uvec4 b, float otherwise) {
  if (a.w != 1 || b.x >= params.ship_rows) return otherwise;
  uint class_number = ship_word(b.x, 27u) & 0xFFFFu;
  if (class_number < params.class_rows && class_number < uint(classes.length())) return classes[class_number].size;
  return 5.0;
}

void main() {
  uint index = gl_GlobalInvocationID.x;
  if (index >= params.item_count || index >= uint(items.length())) return;
  ivec4 a = first_a(index);
  uvec4 b = first_b(index);
  vec3 t;
  if (!resolve_anchor(a, b, t)) return;
  uint rgba = items[index].style.word_1, flags = items[index].style.word_2 & 7u;
  float width = items[index].style.value;
  float f1 = items[index].progress, f2 = items[index].value;
  uint u1 = items[index].item_flags;
  uint kind = items[index].item_kind;
  float radius = target_radius(a, b);
  float on_screen = radius * pixel_factor(length(t));
  float size = max(11.0, on_screen);

  // Every kind's marks in the order the kinds' cases emit them, each through the one `emit` of
  // the step loop below (`kItemSteps`, the steps of each kind in a row): inlined at each of the
  // 33 places an item may emit a mark, `emit`'s atomics and 16-word store made most of this
  // kernel's compile time on lavapipe. Each step's mark is the same as before and the steps keep
  // the order, so the slots the marks get are the same too.
  //
  // Kind 0, a circle in space (steps 0-8): the circle around its normal, then the two strokes of
  // each of its four arrow heads (when the flags ask for heads).
  vec3 normal = vec3(items[index].values[0], items[index].values[1], items[index].values[2]);
  float normal_length = length(normal);
  bool circle = kind == 0u && normal_length > 0.0;
  normal /= normal_length;
  vec3 reference = abs(normal.x) <= 0.9 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 0.0, 1.0);
  vec3 circle_u = normalize(reference - dot(reference, normal) * normal);
  vec3 circle_w = cross(normal, circle_u);
  uint heads = u1 & 3u;
  float head_size = min(0.12 * f1, 0.02 * length(t));
  // Kinds 2 and 3, a segment to the second anchor (step 10), kind 2 stopping f1 short of it.
  vec3 to = vec3(0.0);
  bool reaches = false;
  if (kind == 2u || kind == 3u) {
    reaches = resolve_anchor(second_a(index), second_b(index), to);
    if (reaches && kind == 2u && f1 > 0.0) {
      float d = distance(t, to);
      if (f1 >= d) {
        reaches = false;
      } else {
        to = to - (to - t) / d * f1;
      }
    }
  }
  // Kind 5, the drop to the target's level and the dot at its foot (steps 12, 13).
  vec3 level;
  bool levelled = kind == 5u && resolve_anchor(params.target_a, params.target_b, level);
  vec3 foot = vec3(t.x, level.y, t.z);

  [[dont_unroll]] for (uint step = 0u; step < kItemSteps; ++step) {
    Mark m;
    bool has = false;
    if (step < 9u) {
      has = circle && (step == 0u || heads != 0u);
      if (!has) {
      } else if (step == 0u) {
        m = arc_mark(t, circle_u * f1, circle_w * f1, 0.0, 2.0 * kOverlayPi, arc_quads(t, f1, 2.0 * kOverlayPi, 8u),
                     flags, rgba, width);
      } else {
        uint k = (step - 1u) / 2u;
        vec3 radial = circle_u * kHeadCos[k] + circle_w * kHeadSin[k];
        vec3 p = t + radial * f1;
        // n × (p − T) runs along the tangent of rising θ.
        vec3 along = (heads & 1u) != 0u ? cross(normal, radial) : -cross(normal, radial);
        vec3 back = p - along * head_size;
        m = segment_mark(p, (step & 1u) != 0u ? back + radial * 0.6 * head_size : back - radial * 0.6 * head_size, flags,
                         rgba, width);
      }
    } else if (step == 9u) {
      has = kind == 1u;
      if (has) m = ring_mark(t, radius, max(f1, on_screen + f2), flags, rgba, width);
    } else if (step == 10u) {
      has = reaches;
      if (has) m = segment_mark(t, to, flags, rgba, width);
    } else if (step == 11u) {
      has = kind == 4u;
      vec3 d = vec3(items[index].values[0], items[index].values[1], items[index].values[2]);
      if (has) m = segment_mark(t + d * f1, t + d * f2, flags, rgba, width);
    } else if (step <= 13u) {
      has = levelled;
      if (!has) {
      } else if (step == 12u) {
        m = segment_mark(t, foot, flags, rgba, width);
      } else {
        m = ring_mark(foot, 0.0, 1.6, flags | kMarkFilled, rgba, width);
      }
    } else if (step <= 16u) {
      // Kind 6: the ring, and with flag 4 its two ticks.
      has = kind == 6u && (step == 14u || (u1 & 4u) != 0u);
      if (!has) {
      } else if (step == 14u) {
        m = ring_mark(t, radius, f1, flags, rgba, width);
      } else {
        m = shape_mark(t, radius, 8u, 2u, false, step == 15u ? kOverlayPi / 2.0 : kOverlayPi, vec3(0.0, 0.0, f2), flags,
                       rgba, width);
      }
    } else if (step <= 20u) {
      // Kind 7: the four corner brackets.
      has = kind == 7u;
      float at = size + 4.0;
      if (has) {
        m = shape_mark(t, radius, 10u, 3u, false, float(step - 17u) * kOverlayPi / 2.0, vec3(at, at, max(4.0, 0.4 * at)),
                       flags, rgba, width);
      }
    } else if (step <= 24u) {
      // Kind 8: the four turning arrows.
      has = kind == 8u;
      float angle = params.animation_time * kSpin + float(step - 21u) * kOverlayPi / 2.0 - kOverlayPi / 2.0;
      if (has) {
        m = shape_mark(t, radius, 13u, 3u, true, angle, vec3(0.0, size + 22.0, 1.0), flags | kMarkFilled, rgba, width);
      }
    } else if (step <= 30u) {
      // Kind 9: locked, the ring and its four ticks (steps 25-29); else the dashed arc of the lock's
      // progress (30).
      bool locked = (u1 & 8u) != 0u;
      has = kind == 9u && (step == 30u ? !locked : locked);
      if (!has) {
      } else if (step == 25u) {
        m = ring_mark(t, radius, size + 12.0, flags, rgba, width);
      } else if (step < 30u) {
        float angle = -kOverlayPi / 4.0 + float(step - 26u) * kOverlayPi / 2.0;
        m = shape_mark(t, radius, 8u, 2u, false, angle, vec3(0.0, size + 15.0, 3.0), flags, rgba, width);
      } else {
        m = ring_arc_mark(t, radius, size + 12.0, vec2(0.0), -kOverlayPi / 2.0, 2.0 * kOverlayPi * clamp(f1, 0.0, 1.0),
                          flags | kMarkDashed | kMarkShortDashes, rgba, width);
      }
    } else if (step == 31u) {
      has = kind == 10u;
      if (has) {
        m = shape_mark(t, radius, 16u, 3u, true, 0.0, vec3(0.0, -10.0 - size, 1.0),
                       flags | kMarkFilled | ((u1 & 16u) != 0u ? kMarkBlinking : 0u), rgba, width);
      }
    } else {
      has = kind == 11u;
      if (has) {
        float cs = class_size(a, b, on_screen);
        m = ring_arc_mark(t, radius, 3.0, vec2(cs + 6.0, -6.0 - cs), 0.0, 2.0 * kOverlayPi, flags | kMarkFilled, rgba,
                          width);
      }
    }
    if (has) emit(m);
  }
}
