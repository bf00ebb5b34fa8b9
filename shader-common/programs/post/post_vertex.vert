#version 460
// post: post_vertex. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
void main() {
}
