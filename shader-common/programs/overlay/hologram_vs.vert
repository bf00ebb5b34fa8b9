#version 460
// overlay: hologram_vs. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
void main() {
}
