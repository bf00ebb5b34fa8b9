#version 460
// smoke: draw::smoke_fullscreen_vs. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
void main() {
}
