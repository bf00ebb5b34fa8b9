#version 460
// sky: flare_fragment. The element's profile over its quad, added to the scene; alpha 0, which
// the pipeline's blend keeps as it was.
#include "bindings.glsl"
layout(location = 0) in vec2 q;
layout(location = 1) flat in vec3 tint;
layout(location = 2) flat in uint element;
layout(location = 0) out vec4 colour;
void main() {
  colour = vec4(tint * flare_shape(element, q), 0.0);
}
