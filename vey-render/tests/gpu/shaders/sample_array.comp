#version 450
#extension GL_EXT_nonuniform_qualifier : require
// Each invocation samples another slot of a 1024-texture binding array: the index differs between
// the invocations of one workgroup, so it must be marked non-uniform.
layout(local_size_x = 64) in;
layout(set = 0, binding = 0) uniform texture2D textures[1024];
layout(set = 0, binding = 1) uniform sampler nearest;
layout(std430, set = 0, binding = 2) writeonly buffer Sampled { vec4 sampled[]; };

void main() {
  uint i = gl_GlobalInvocationID.x;
  uint slot = (i * 389u + 7u) % 1024u;
  sampled[i] = textureLod(sampler2D(textures[nonuniformEXT(slot)], nearest), vec2(0.5), 0.0);
}
