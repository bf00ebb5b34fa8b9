#version 450
// Camera-relative positions in metres through the view's projection.
layout(std140, set = 0, binding = 0) uniform Camera { mat4 view_projection; };
layout(location = 0) in vec3 position;

void main() { gl_Position = view_projection * vec4(position, 1.0); }
