#version 460
#extension GL_EXT_samplerless_texture_functions : require
// The sampling probe of a view the renderer's fragment programs read by texel and size alone.
layout(set = 0, binding = 0) uniform texture2D probe_image;
layout(location = 0) out vec4 colour;
void main() {
  colour = texelFetch(probe_image, ivec2(gl_FragCoord.xy), 0) + vec4(vec2(textureSize(probe_image, 0)), 0.0, 0.0);
}
