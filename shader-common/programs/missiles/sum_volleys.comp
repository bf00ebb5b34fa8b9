#version 460
// missiles: sum_volleys. One invocation per chain row: its volley sum (`sum_volley`). The pass
// dispatches it only when the frame's last step dispatch did not take the sums itself.
#include "mirror.glsl"
layout(local_size_x = 64) in;
void main() { sum_volley(gl_GlobalInvocationID.x); }
