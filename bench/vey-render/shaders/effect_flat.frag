#version 460
// The floor under the effects' soft fragment programs: every fragment of their quads one constant
// colour with alpha 0, with no coverage, depth test or shading of its own.
layout(location = 0) out vec4 colour;

void main() { colour = vec4(0.5, 0.4, 0.3, 0.0); }
