#version 460
// effects: ribbon_vs. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
void main() {
}
