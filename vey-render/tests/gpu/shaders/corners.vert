#version 450
// Two small triangles without vertex buffers: vertices 0-2 in the top-left quarter of clip space
// (y-up), vertices 3-5 in the bottom-right quarter.
const vec2 corners[6] = vec2[6](vec2(-0.9, 0.1), vec2(-0.1, 0.1), vec2(-0.5, 0.9),
                                vec2(0.1, -0.9), vec2(0.9, -0.9), vec2(0.5, -0.1));

void main() { gl_Position = vec4(corners[gl_VertexIndex], 0.5, 1.0); }
