#version 460
// The overlay marks' floor: every fragment of a mark quad in one constant colour, with nothing
// read and nothing measured, so only the marks' own fragment work separates the two.
layout(location = 0) out vec4 colour;
void main() { colour = vec4(1.0, 1.0, 1.0, 0.5); }
