#version 460
// effects: beam_vs. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
void main() {
}
