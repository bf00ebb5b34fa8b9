#version 460
// The overlay marks' and glyphs' floor: every fragment of a mark or glyph quad in one constant
// colour, with nothing read and nothing measured, so only their own fragment work separates the two.
layout(location = 0) out vec4 colour;
void main() { colour = vec4(1.0, 1.0, 1.0, 0.5); }
