#version 460
// sky: flare_vertex. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
void main() {
}
