#version 460
// overlay: glyph_vs. FIXME: a skeleton until its pass fills it.
#include "bindings.glsl"
void main() {
}
