#version 460
// overlay: label_scan_sums. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
layout(local_size_x = 1) in;
void main() {
}
