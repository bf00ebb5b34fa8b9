#version 460
// The field frame's floor for a pass with a colour target: every fragment one constant, opaque
// colour, with nothing read, so that only the shading the frame's own programs do separates the two.
layout(location = 0) out vec4 colour;
void main() { colour = vec4(0.5, 0.4, 0.3, 1.0); }
