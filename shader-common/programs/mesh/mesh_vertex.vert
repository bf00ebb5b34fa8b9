#version 460
// mesh: mesh_vertex. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
void main() {
}
