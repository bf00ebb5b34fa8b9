#version 460
// rounds: rounds_vs. One camera-facing quad per round lane: instance i is lane i mod 32 of firing
// row i / 32, showing that lane's round of the firing's schedule when its latch holds it. The quad
// covers the capsule around the round's streak; a lane without a drawn round puts its corners at
// the origin of clip space, which draws nothing.
#include "bindings.glsl"
layout(location = 0) out vec3 round_position;  // this corner, metres from the eye
layout(location = 1) flat out vec3 round_head;
layout(location = 2) flat out vec3 round_tail;
layout(location = 3) flat out float round_radius;
layout(location = 4) flat out float round_brightness;

void hide() {
  gl_Position = vec4(0.0);
  round_position = vec3(0.0);
  round_head = vec3(0.0);
  round_tail = vec3(0.0);
  round_radius = 0.0;
  round_brightness = 0.0;
}

GridPos camera_origin() { return GridPos(camera.camera_grid.x, camera.camera_grid.y, camera.camera_grid.z); }

#include "shader-common/programs/common/pose_rows.glsl"

// The firing's shield ship as the shared rule sees it; none when its row or pose is missing.
LightTarget firing_shield(FiringRow f) {
  uint t = f.shield_word - 1u;
  if (f.shield_word == 0u || t >= uint(ships.length()) || t >= uint(poses.length())) return no_target();
  uint k = ships[t].kind_word - 1u;
  vec3 semi = vec3(0.0);
  if (ships[t].kind_word != 0u && k < uint(effect_kinds.length())) semi = vec3_of(effect_kinds[k].semi_axes);
  return round_shield(f, true, ships[t].live, ships[t].identity_word, load_pose(t), semi);
}

void main() {
  uint i = uint(gl_InstanceIndex);
  uint r = i / 32u;
  uint lane = i % 32u;
  uint tick = uint(camera.camera_grid.w);
  float fraction = camera.time_words.x;
  if (r >= round_params.firing_rows || r >= uint(firings.length())) {
    hide();
    return;
  }
  FiringRow f = firings[r];
  uint n = 0u;
  if (!round_number(f, lane, tick, fraction, n)) {
    hide();
    return;
  }
  uint slot = r * 32u + n % 32u;
  if (slot >= uint(latches.length())) {
    hide();
    return;
  }
  RoundStreak s;
  if (!round_streak(f, n, latches[slot], firing_shield(f), camera_origin(), tick, fraction, round_params, s)) {
    hide();
    return;
  }
  float head_distance = length3(s.head);
  float tail_distance = length3(s.tail);
  float radius = max(0.5 * pixel_metres(max(head_distance, tail_distance)) * round_params.pixel_radius,
                     round_params.min_radius);
  float radius_px = radius / pixel_metres(min(head_distance, tail_distance));

  // Bit 0 picks the end (1 the head) and the outward step along the streak, bit 1 the step
  // across it. Both steps lie square to the ray to the end, so a streak seen nearly end-on still
  // gets a quad of the full pixel size around each end.
  bool at_head = (gl_VertexIndex & 1) != 0;
  vec3 end = at_head ? s.head : s.tail;
  vec3 towards = unit_or_zero(end);
  vec3 direction = unit_or_zero(s.head - s.tail);
  if (length_squared(direction) == 0.0) direction = unit_or_zero(s.velocity);
  vec3 along = unit_or_zero(direction - towards * dot3(direction, towards));
  if (length_squared(along) == 0.0) along = beam_perpendicular(towards);
  vec3 side = cross3(towards, along);
  float step = (radius_px + 1.0) * pixel_metres(length3(end));
  vec3 corner = end + (along * (at_head ? 1.0 : -1.0) + side * ((gl_VertexIndex & 2) != 0 ? 1.0 : -1.0)) * step;

  gl_Position = camera.view_projection * vec4(corner, 1.0);
  round_position = corner;
  round_head = s.head;
  round_tail = s.tail;
  round_radius = radius;
  round_brightness = s.brightness;
}
