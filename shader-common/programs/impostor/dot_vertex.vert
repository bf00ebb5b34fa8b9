#version 460
// impostor: dot_vertex. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
void main() {
}
