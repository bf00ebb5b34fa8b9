#version 460
#extension GL_EXT_samplerless_texture_functions : require
// The sampling probe of a four-sample view, read by texel and sample.
layout(set = 0, binding = 0) uniform texture2DMS probe_image;
layout(location = 0) out vec4 colour;
void main() {
  vec4 sum = vec4(0.0);
  for (int s = 0; s < 4; ++s) sum += texelFetch(probe_image, ivec2(gl_FragCoord.xy), s);
  colour = sum;
}
