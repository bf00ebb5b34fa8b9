#version 460
// ui: ui_vs. One vertex of the toolkit's meshes: a position in points, atlas coordinates and an
// RGBA8 colour.
#include "bindings.glsl"
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 colour;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_colour;
void main() {
  v_uv = uv;
  v_colour = colour;
  gl_Position = vec4(position * screen.scale + screen.offset, 0.0, 1.0);
}
