#version 460
// overlay: ship_marks. One invocation a ship row: the ship's mark in its relation's style (class
// outline, square, diamond or ring), its bar and heading tick, its drop line with the dot at its
// foot, and its velocity leader.
// With labels on, a group member draws none of its own, a root draws the group mark at the group
// centre, and a lone ship's mark stands at its mark offset with a leader line back to its place;
// drop lines and leaders only for a ship that is alone, labelled by the UI or in the focus group.
#include "compute.glsl"
#include "marks.glsl"
#include "labels.glsl"
layout(local_size_x = 64) in;

const float kPi = 3.14159265358979;

vec2 turned(vec2 v, float angle) {
  float c = cos(angle), sn = sin(angle);
  return vec2(v.x * c - v.y * sn, v.x * sn + v.y * c);
}

// Whether class c's outline is in use for a mark of state m.
bool outline_in_use(uint c, uint m) {
  return (params.switches & 1u) != 0u && m != 3u && c < params.class_rows && c < uint(classes.length()) &&
         classes[c].count > 0u;
}

// A group root's marks at the group centre (`to_centre` px from its own point): the backdrop (a
// disc, or the two halves of the first icon's square or diamond) at 0.35 of the style's alpha, then
// one icon per non-empty class counter.
void group_marks(uint x, vec3 s, float rho, uint m, vec2 to_centre, uint flags, uint rgba, float width) {
  uint icons[4];
  float xs[4];
  uint n = group_icons(x, icons);
  icon_places(icons, n, xs);
  if (n == 0u) return;
  float first_size = 1.6 * class_size_of(icons[0]);
  uint faint = with_alpha(rgba, 0.35);
  if ((m == 2u || m == 3u) && !outline_in_use(icons[0], m)) {
    uint first = m == 3u ? 0u : 4u;
    emit(shape_mark(s, rho, first, 4u, true, 0.0, vec3(to_centre, first_size), flags | kMarkFilled, faint, width));
    emit(shape_mark(s, rho, first, 4u, true, kPi, vec3(-to_centre, first_size), flags | kMarkFilled, faint, width));
  } else {
    emit(ring_arc_mark(s, rho, first_size, to_centre, 0.0, 2.0 * kPi, flags | kMarkFilled, faint, width));
  }
  for (uint i = 0u; i < n; ++i) {
    uint c = icons[i];
    vec2 at = to_centre + vec2(xs[i], 0.0);
    float size = 1.6 * class_size_of(c);
    if (outline_in_use(c, m)) {
      // Turned by −π: the offset into the outline's frame is turned back by π.
      emit(shape_mark(s, rho, classes[c].first, classes[c].count, true, -kPi, vec3(-at, 1.6), flags, rgba, 1.5));
    } else if (m == 3u || m == 2u) {
      emit(shape_mark(s, rho, m == 3u ? 0u : 4u, 4u, true, 0.0, vec3(at, size), flags, rgba, 1.5));
    } else {
      emit(ring_arc_mark(s, rho, size, at, 0.0, 2.0 * kPi, flags, rgba, 1.5));
    }
  }
}

// True when p lies no further than `slack` outside any of the five frustum planes.
bool near_view(vec3 p, float slack) {
  for (int i = 0; i < 5; ++i) {
    if (dot(params.planes[i].xyz, p) + params.planes[i].w < -slack) return false;
  }
  return true;
}

void main() {
  uint row = gl_GlobalInvocationID.x;
  if (row >= params.ship_rows || (row + 1u) * kShipRowWords > uint(ship_words.length())) return;
  if (ship_word(row, 23u) != 1u) return;  // not a live row
  if (row >= uint(poses.length())) return;
  PoseRow pose = poses[row];
  if (!(pose.position_scale.w > 0.0)) return;
  uint decision = row * kDecisionWords < uint(decision_words.length()) ? decision_words[row * kDecisionWords] : 0u;
  uint kind = ship_word(row, 7u);
  float scale = pose.position_scale.w;
  vec3 centre_offset = vec3(0.0);
  float radius = 0.0;
  if (kind != 0u && kind * kKindRowWords <= uint(kind_words.length())) {
    uint k = (kind - 1u) * kKindRowWords;
    centre_offset = vec3(uintBitsToFloat(kind_words[k]), uintBitsToFloat(kind_words[k + 1u]), uintBitsToFloat(kind_words[k + 2u]));
    radius = uintBitsToFloat(kind_words[k + 3u]);
  }
  vec3 s = pose.position_scale.xyz + quat_turn(pose.rotation, centre_offset * scale);
  float rho = radius * scale;

  float heading = -kPi / 2.0;
  vec3 at, ahead;
  if (project(s, at) && project(s + quat_turn(pose.rotation, vec3(1.0, 0.0, 0.0)), ahead)) {
    vec2 d = ahead.xy - at.xy;
    if (length(d) > 0.0) heading = atan(d.y, d.x);
  }

  uint identity = ship_word(row, 27u);
  uint class_number = identity & 0xFFFFu, team = (identity >> 16) & 1u;
  int owner = int(identity >> 17);
  ClassRow cls = ClassRow(5.0, 0u, 0u, 0u);
  if (class_number < params.class_rows && class_number < uint(classes.length())) cls = classes[class_number];
  float sigma = cls.size;
  uint relation = owner == params.owner ? 0u : (team == params.team ? 1u : 2u);
  uvec4 style = params.styles[relation];
  uint rgba = style.x, flags = style.z & 7u;
  float width = uintBitsToFloat(style.y);

  bool small = rho * pixel_factor(length(s)) < 14.0;
  uint state = decision == 0u || !small ? 0u : (owner == 0 ? 3u : (relation == 2u ? 2u : 1u));
  bool outline = (params.switches & 1u) != 0u && cls.count > 0u && state != 3u;

  // The label state: alone with a full mark and no offset unless labels are on and placed it.
  bool alone = true, root = false, full = true, leader = false;
  vec2 offset = vec2(0.0), to_centre = vec2(0.0);
  uint x = row;
  if ((labels.flags & 1u) != 0u && placed(x)) {
    uint mode = mode_of(x);
    alone = mode == 0u;
    root = mode == 2u;
    offset = vec2(uintBitsToFloat(load(labels.mark_offsets_at + 2u * x)), uintBitsToFloat(load(labels.mark_offsets_at + 2u * x + 1u)));
    if (root) to_centre = group_centre(x) - rec_point(x);
    uint final_root = root_of(x);
    full = alone || load(labels.own_flags_at + x) != 0u || (final_root != kNone && final_root == labels.focus);
    leader = (labels.flags & 4u) != 0u && alone && length(offset) > labels.leader_px;
  }

  if (state != 0u && alone) {
    float mark_angle = outline ? heading - kPi / 2.0 : 0.0;
    vec2 shifted = turned(offset, -mark_angle);
    if (outline) {
      emit(shape_mark(s, rho, cls.first, cls.count, true, mark_angle, vec3(shifted, 1.0), flags, rgba, 1.5));
    } else if (state == 3u) {
      emit(shape_mark(s, rho, 0u, 4u, true, 0.0, vec3(offset, sigma), flags, rgba, 1.5));
    } else if (state == 2u) {
      emit(shape_mark(s, rho, 4u, 4u, true, 0.0, vec3(offset, sigma), flags, rgba, 1.5));
    } else {
      emit(ring_arc_mark(s, rho, sigma, offset, 0.0, 2.0 * kPi, flags, rgba, 1.5));
    }
    if (!outline && cls.flags != 0u) {
      emit(shape_mark(s, rho, 8u, 2u, false, kPi / 2.0, vec3(turned(offset, -kPi / 2.0), 0.55 * sigma), flags, rgba, 1.5));
    }
    if ((params.switches & 1u) == 0u && state != 3u) {
      float a = heading - kPi / 2.0;
      emit(shape_mark(s, rho, 8u, 2u, false, a, vec3(vec2(0.0, sigma + 4.0) + turned(offset, -a), 3.0), flags, rgba, 1.0));
    }
  }
  if (state != 0u && root) group_marks(x, s, rho, state, to_centre, flags, rgba, width);
  if (state != 0u && leader) {
    float l = length(offset);
    if (l > sigma) {
      vec2 w = offset * (l - sigma) / l;
      float lw = length(w);
      emit(shape_mark(s, rho, 8u, 2u, false, atan(-w.x, w.y), vec3(0.0, 0.5 * lw, 0.5 * lw), flags, with_alpha(rgba, 0.5),
                      1.0));
    }
    emit(ring_mark(s, rho, 1.5, flags | kMarkFilled, rgba, width));
  }
  if (!full) return;

  vec3 target;
  if ((params.switches & 2u) != 0u && resolve_anchor(params.target_a, params.target_b, target)) {
    vec3 flat_d = vec3(s.x - target.x, 0.0, s.z - target.z);
    float horizontal = length(flat_d);
    vec3 foot = vec3(s.x, target.y, s.z);
    uint line_rgba = with_alpha(rgba, 0.4);
    bool arc = (params.switches & 4u) == 0u && horizontal >= 1.0;
    vec3 dot_at = foot;
    Mark line;
    if (arc) {
      float r = length(s - target);
      vec3 h = flat_d / horizontal * r;
      float end = atan(s.y - target.y, horizontal);
      line.head = 1u | (flags << 8) | (arc_quads(target, r, end, 1u) << 16);
      line.rgba = line_rgba;
      line.width = width;
      line.reach = 0.0;
      line.p = vec4(target, 0.0);
      line.q = vec4(h, end);
      line.r = vec4(0.0, r, 0.0, 0.0);
      dot_at = target + h;
    } else {
      line = segment_mark(s, foot, flags, line_rgba, width);
    }
    bool shown = decision != 0u || near_view((s + dot_at) * 0.5, 0.5 * length(s - dot_at));
    if (shown) {
      emit(line);
      Mark dot_mark = ring_mark(dot_at, 0.0, 1.6, flags | kMarkFilled, line_rgba, width);
      emit(dot_mark);
    }
  }

  if ((params.switches & 8u) != 0u) {
    float dt = (float(int(view.camera_grid.w - int(ship_word(row, 3u)))) + view.time_words.x) * 0.05;
    vec3 velocity = vec3(ivec3(ship_word(row, 4u), ship_word(row, 5u), ship_word(row, 6u))) / 64.0;
    vec3 acceleration = vec3(ivec3(ship_word(row, 8u), ship_word(row, 9u), ship_word(row, 10u))) / 256.0;
    vec3 v = velocity + acceleration * dt;
    if (length(v) >= 1.0) emit(segment_mark(s, s + v * params.leader_time, flags, with_alpha(rgba, 0.6), width));
  }
}
