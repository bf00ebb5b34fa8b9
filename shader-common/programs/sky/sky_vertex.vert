#version 460
// sky: sky_vertex. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
void main() {
}
