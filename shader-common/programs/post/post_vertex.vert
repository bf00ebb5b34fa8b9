#version 460
// post: post_vertex. One triangle that covers the whole target; no vertex buffers.
#include "bindings.glsl"
void main() {
  vec2 corner = vec2(gl_VertexIndex == 1 ? 3.0 : -1.0, gl_VertexIndex == 2 ? 3.0 : -1.0);
  gl_Position = vec4(corner, 0.0, 1.0);
}
