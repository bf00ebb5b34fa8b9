#version 460
// overlay: label_jump. One round of pointer jumping: every label's leader becomes its leader's
// leader; the rounds alternate between the two leader sections.
#include "compute.glsl"
#include "labels.glsl"
layout(local_size_x = 64) in;

void main() {
  uint x = gl_GlobalInvocationID.x;
  if (!is_label(x)) return;
  uint cur = load_or_none(labels.ping_at + x);
  uint next = is_label(cur) ? load_or_none(labels.ping_at + cur) : kNone;
  store(labels.pong_at + x, next);
}
