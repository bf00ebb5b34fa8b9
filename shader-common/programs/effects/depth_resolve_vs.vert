#version 460
// effects: depth_resolve_vs. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
void main() {
}
