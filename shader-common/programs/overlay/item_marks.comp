#version 460
// overlay: item_marks. One invocation an item: up to 9 marks in the item's style, drawn around its
// target T (anchor A): circles and segments in space, rings, brackets, arrow heads and lock marks
// in pixels. An item whose anchor does not resolve draws nothing.
#include "compute.glsl"
#include "marks.glsl"
layout(local_size_x = 64) in;

const float kSpin = 0.7139983;  // rad/s: one turn of the target arrows in 8.8 s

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

void circle_in_space(uint i, vec3 t, uint flags, uint rgba, float width) {
  vec3 n = vec3(items[i].values[0], items[i].values[1], items[i].values[2]);
  float len = length(n);
  if (!(len > 0.0)) return;
  n /= len;
  float f1 = items[i].progress;
  vec3 reference = abs(n.x) <= 0.9 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 0.0, 1.0);
  vec3 u = normalize(reference - dot(reference, n) * n);
  vec3 w = cross(n, u);
  emit(arc_mark(t, u * f1, w * f1, 0.0, 2.0 * kOverlayPi, arc_quads(t, f1, 2.0 * kOverlayPi, 8u), flags, rgba, width));
  uint heads = items[i].item_flags & 3u;
  if (heads == 0u) return;
  float s = min(0.12 * f1, 0.02 * length(t));
  for (uint k = 0u; k < 4u; ++k) {
    float theta = 0.4 + float(k) * kOverlayPi / 2.0;
    vec3 radial = u * cos(theta) + w * sin(theta);
    vec3 p = t + radial * f1;
    // n × (p − T) runs along the tangent of rising θ.
    vec3 along = (heads & 1u) != 0u ? cross(n, radial) : -cross(n, radial);
    vec3 back = p - along * s;
    emit(segment_mark(p, back + radial * 0.6 * s, flags, rgba, width));
    emit(segment_mark(p, back - radial * 0.6 * s, flags, rgba, width));
  }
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

  switch (kind) {
    case 0u:
      circle_in_space(index, t, flags, rgba, width);
      break;
    case 1u:
      emit(ring_mark(t, radius, max(f1, on_screen + f2), flags, rgba, width));
      break;
    case 2u:
    case 3u: {
      vec3 to;
      if (!resolve_anchor(second_a(index), second_b(index), to)) return;
      vec3 end = to;
      if (kind == 2u && f1 > 0.0) {
        float d = distance(t, to);
        if (f1 >= d) return;
        end = to - (to - t) / d * f1;
      }
      emit(segment_mark(t, end, flags, rgba, width));
      break;
    }
    case 4u: {
      vec3 d = vec3(items[index].values[0], items[index].values[1], items[index].values[2]);
      emit(segment_mark(t + d * f1, t + d * f2, flags, rgba, width));
      break;
    }
    case 5u: {
      vec3 level;
      if (!resolve_anchor(params.target_a, params.target_b, level)) return;
      vec3 foot = vec3(t.x, level.y, t.z);
      emit(segment_mark(t, foot, flags, rgba, width));
      emit(ring_mark(foot, 0.0, 1.6, flags | kMarkFilled, rgba, width));
      break;
    }
    case 6u:
      emit(ring_mark(t, radius, f1, flags, rgba, width));
      if ((u1 & 4u) != 0u) {
        emit(shape_mark(t, radius, 8u, 2u, false, kOverlayPi / 2.0, vec3(0.0, 0.0, f2), flags, rgba, width));
        emit(shape_mark(t, radius, 8u, 2u, false, kOverlayPi, vec3(0.0, 0.0, f2), flags, rgba, width));
      }
      break;
    case 7u: {
      float at = size + 4.0;
      for (uint k = 0u; k < 4u; ++k) {
        emit(shape_mark(t, radius, 10u, 3u, false, float(k) * kOverlayPi / 2.0, vec3(at, at, max(4.0, 0.4 * at)), flags,
                        rgba, width));
      }
      break;
    }
    case 8u:
      for (uint k = 0u; k < 4u; ++k) {
        float angle = params.animation_time * kSpin + float(k) * kOverlayPi / 2.0 - kOverlayPi / 2.0;
        emit(shape_mark(t, radius, 13u, 3u, true, angle, vec3(0.0, size + 22.0, 1.0), flags | kMarkFilled, rgba, width));
      }
      break;
    case 9u:
      if ((u1 & 8u) != 0u) {
        emit(ring_mark(t, radius, size + 12.0, flags, rgba, width));
        for (uint k = 0u; k < 4u; ++k) {
          float angle = -kOverlayPi / 4.0 + float(k) * kOverlayPi / 2.0;
          emit(shape_mark(t, radius, 8u, 2u, false, angle, vec3(0.0, size + 15.0, 3.0), flags, rgba, width));
        }
      } else {
        emit(ring_arc_mark(t, radius, size + 12.0, vec2(0.0), -kOverlayPi / 2.0, 2.0 * kOverlayPi * clamp(f1, 0.0, 1.0),
                           flags | kMarkDashed | kMarkShortDashes, rgba, width));
      }
      break;
    case 10u:
      emit(shape_mark(t, radius, 16u, 3u, true, 0.0, vec3(0.0, -10.0 - size, 1.0),
                      flags | kMarkFilled | ((u1 & 16u) != 0u ? kMarkBlinking : 0u), rgba, width));
      break;
    case 11u: {
      float cs = class_size(a, b, on_screen);
      emit(ring_arc_mark(t, radius, 3.0, vec2(cs + 6.0, -6.0 - cs), 0.0, 2.0 * kOverlayPi, flags | kMarkFilled, rgba,
                         width));
      break;
    }
    default:
      break;
  }
}
