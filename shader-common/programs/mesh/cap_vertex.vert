#version 460
// mesh: cap_vertex. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
void main() {
}
