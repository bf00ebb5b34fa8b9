#version 460
// The floor under the rounds' fragment program: every covered fragment one constant premultiplied
// colour, with no coverage, depth or brightness of its own.
layout(location = 0) out vec4 colour;

void main() { colour = vec4(1.0, 0.3, 0.1, 0.1); }
