#version 460
// impostor: impostor_vertex. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
void main() {
}
