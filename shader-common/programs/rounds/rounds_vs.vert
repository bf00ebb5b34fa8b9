#version 460
// rounds: rounds_vs. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
void main() {
}
