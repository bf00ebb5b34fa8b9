#version 460
// overlay: ship_marks. One invocation a ship row: the ship's mark in its relation's style (class
// outline, square, diamond or ring), its bar and heading tick, its drop line with the dot at its
// foot, and its velocity leader.
// With labels on, a group member draws none of its own, a root draws the group mark at the group
// centre, and a lone ship's mark stands at its mark offset with a leader line back to its place;
// drop lines and leaders only for a ship that is alone, labelled by the UI or in the focus group.
#extension GL_EXT_control_flow_attributes : require
#include "compute.glsl"
#include "marks.glsl"
#include "labels.glsl"
layout(local_size_x = 64) in;

const float kPi = 3.14159265358979;
// The places a row may emit a mark, in order (the step loop at the end of main).
const uint kShipSteps = 26u;

vec2 turned(vec2 v, float angle) {
  float c = cos(angle), sn = sin(angle);
  return vec2(v.x * c - v.y * sn, v.x * sn + v.y * c);
}

// Whether class c's outline is in use for a mark of state m.
bool outline_in_use(uint c, uint m) {
  return (params.switches & 1u) != 0u && m != 3u && c < params.class_rows && c < uint(classes.length()) &&
         classes[c].count > 0u;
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

  // The row's marks in the order it emits them, each through the one `emit` of the step loop
  // below (`kShipSteps`): inlined at each of the 26 places a row may emit one, `emit`'s atomics
  // and 16-word store made most of this kernel's compile time on lavapipe. Each step's mark is
  // the same as before and the steps keep the order, so the slots the marks get are the same too.
  bool own = state != 0u && alone;
  float mark_angle = outline ? heading - kPi / 2.0 : 0.0;
  vec2 shifted = turned(offset, -mark_angle);
  float tick_angle = heading - kPi / 2.0;

  // A group root's marks at the group centre (`to_centre` px from its own point): the backdrop (a
  // disc, or the two halves of the first icon's square or diamond) at 0.35 of the style's alpha,
  // then one icon per non-empty class counter.
  uint icons[4] = uint[4](0u, 0u, 0u, 0u);
  float xs[4] = float[4](0.0, 0.0, 0.0, 0.0);
  uint n = 0u;
  if (state != 0u && root) {
    n = group_icons(x, icons);
    icon_places(icons, n, xs);
  }
  bool grouped = n > 0u;
  float first_size = 1.6 * class_size_of(icons[0]);
  uint faint = with_alpha(rgba, 0.35);
  bool halves = (state == 2u || state == 3u) && !outline_in_use(icons[0], state);

  bool lead = state != 0u && leader;
  float l = length(offset);

  // The drop line (an arc down to the target's level, or a straight one) with the dot at its foot,
  // and the velocity leader: only for a row with its full marks.
  bool line_shown = false;
  Mark line;
  Mark dot_mark;
  vec3 target;
  if (full && (params.switches & 2u) != 0u && resolve_anchor(params.target_a, params.target_b, target)) {
    vec3 flat_d = vec3(s.x - target.x, 0.0, s.z - target.z);
    float horizontal = length(flat_d);
    vec3 foot = vec3(s.x, target.y, s.z);
    uint line_rgba = with_alpha(rgba, 0.4);
    bool arc = (params.switches & 4u) == 0u && horizontal >= 1.0;
    vec3 dot_at = foot;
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
    line_shown = decision != 0u || near_view((s + dot_at) * 0.5, 0.5 * length(s - dot_at));
    dot_mark = ring_mark(dot_at, 0.0, 1.6, flags | kMarkFilled, line_rgba, width);
  }
  bool moving = false;
  Mark velocity_mark;
  if (full && (params.switches & 8u) != 0u) {
    float dt = (float(int(view.camera_grid.w - int(ship_word(row, 3u)))) + view.time_words.x) * 0.05;
    vec3 velocity = vec3(ivec3(ship_word(row, 4u), ship_word(row, 5u), ship_word(row, 6u))) / 64.0;
    vec3 acceleration = vec3(ivec3(ship_word(row, 8u), ship_word(row, 9u), ship_word(row, 10u))) / 256.0;
    vec3 v = velocity + acceleration * dt;
    moving = length(v) >= 1.0;
    velocity_mark = segment_mark(s, s + v * params.leader_time, flags, with_alpha(rgba, 0.6), width);
  }

  [[dont_unroll]] for (uint step = 0u; step < kShipSteps; ++step) {
    Mark m;
    bool has = false;
    if (step <= 3u) {
      // The ship's own mark (one of steps 0-3): its class outline, else the square of a ship
      // without owner, the diamond of an enemy or the ring.
      uint shape = outline ? 0u : (state == 3u ? 1u : (state == 2u ? 2u : 3u));
      has = own && step == shape;
      if (!has) {
      } else if (step == 0u) {
        m = shape_mark(s, rho, cls.first, cls.count, true, mark_angle, vec3(shifted, 1.0), flags, rgba, 1.5);
      } else if (step == 3u) {
        m = ring_arc_mark(s, rho, sigma, offset, 0.0, 2.0 * kPi, flags, rgba, 1.5);
      } else {
        m = shape_mark(s, rho, step == 1u ? 0u : 4u, 4u, true, 0.0, vec3(offset, sigma), flags, rgba, 1.5);
      }
    } else if (step == 4u) {
      has = own && !outline && cls.flags != 0u;
      if (has) {
        m = shape_mark(s, rho, 8u, 2u, false, kPi / 2.0, vec3(turned(offset, -kPi / 2.0), 0.55 * sigma), flags, rgba, 1.5);
      }
    } else if (step == 5u) {
      has = own && (params.switches & 1u) == 0u && state != 3u;
      if (has) {
        m = shape_mark(s, rho, 8u, 2u, false, tick_angle, vec3(vec2(0.0, sigma + 4.0) + turned(offset, -tick_angle), 3.0),
                       flags, rgba, 1.0);
      }
    } else if (step <= 8u) {
      // The group's backdrop: the two halves (steps 6, 7) or the disc (8).
      has = grouped && (step == 8u ? !halves : halves);
      uint first = state == 3u ? 0u : 4u;
      if (!has) {
      } else if (step == 6u) {
        m = shape_mark(s, rho, first, 4u, true, 0.0, vec3(to_centre, first_size), flags | kMarkFilled, faint, width);
      } else if (step == 7u) {
        m = shape_mark(s, rho, first, 4u, true, kPi, vec3(-to_centre, first_size), flags | kMarkFilled, faint, width);
      } else {
        m = ring_arc_mark(s, rho, first_size, to_centre, 0.0, 2.0 * kPi, flags | kMarkFilled, faint, width);
      }
    } else if (step < 21u) {
      // Icon i of the group (steps 9 + 3 i on): its class outline, else the square or diamond of
      // the group's state, else the ring.
      uint i = (step - 9u) / 3u;
      uint place = (step - 9u) % 3u;
      uint c = icons[i];
      uint icon = outline_in_use(c, state) ? 0u : (state == 3u || state == 2u ? 1u : 2u);
      has = grouped && i < n && place == icon;
      vec2 at = to_centre + vec2(xs[i], 0.0);
      float size = 1.6 * class_size_of(c);
      if (!has) {
      } else if (place == 0u) {
        // Turned by −π: the offset into the outline's frame is turned back by π.
        m = shape_mark(s, rho, classes[c].first, classes[c].count, true, -kPi, vec3(-at, 1.6), flags, rgba, 1.5);
      } else if (place == 1u) {
        m = shape_mark(s, rho, state == 3u ? 0u : 4u, 4u, true, 0.0, vec3(at, size), flags, rgba, 1.5);
      } else {
        m = ring_arc_mark(s, rho, size, at, 0.0, 2.0 * kPi, flags, rgba, 1.5);
      }
    } else if (step == 21u) {
      has = lead && l > sigma;
      if (has) {
        vec2 w = offset * (l - sigma) / l;
        float lw = length(w);
        m = shape_mark(s, rho, 8u, 2u, false, atan(-w.x, w.y), vec3(0.0, 0.5 * lw, 0.5 * lw), flags, with_alpha(rgba, 0.5),
                       1.0);
      }
    } else if (step == 22u) {
      has = lead;
      if (has) m = ring_mark(s, rho, 1.5, flags | kMarkFilled, rgba, width);
    } else if (step == 23u) {
      has = line_shown;
      m = line;
    } else if (step == 24u) {
      has = line_shown;
      m = dot_mark;
    } else {
      has = moving;
      m = velocity_mark;
    }
    if (has) emit(m);
  }
}
