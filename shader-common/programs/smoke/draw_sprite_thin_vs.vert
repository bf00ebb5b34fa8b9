#version 460
// smoke: draw::sprite_thin_vs. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
void main() {
}
