#version 460
// The sampling probe of a view read through a sampler at the implicit level, as some of the
// renderer's fragment programs read one: the driver makes that sampling function for the pair.
layout(set = 0, binding = 0) uniform texture2D probe_image;
layout(set = 0, binding = 1) uniform sampler probe_sampler;
layout(location = 0) out vec4 colour;
void main() {
  vec2 uv = gl_FragCoord.xy * 0.25;
  colour = texture(sampler2D(probe_image, probe_sampler), uv);
}
