#version 460
// overlay: glyph_fs. A label box (solid) or a text glyph (its atlas alpha) in the quad's colour,
// which comes linear from glyph_vs.
#include "bindings.glsl"
OVERLAY_LABEL_PARAMS_BLOCK(1, 0)
layout(set = 1, binding = 2) uniform texture2D atlas;
layout(set = 1, binding = 3) uniform sampler atlas_sampler;
layout(location = 0) in vec2 uv;
layout(location = 1) flat in vec4 tint;
layout(location = 2) flat in uint flags;
layout(location = 0) out vec4 colour;
void main() {
  vec4 texel = textureLod(sampler2D(atlas, atlas_sampler), uv / labels.atlas_size, 0.0);
  float alpha = tint.a;
  if ((flags & 1u) == 0u) alpha *= texel.a;
  colour = vec4(tint.rgb, alpha);
}
