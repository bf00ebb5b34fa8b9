#version 460
// post: bloom_prefilter_fragment. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
layout(location = 0) out vec4 colour;
void main() {
}
