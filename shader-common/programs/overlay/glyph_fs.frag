#version 460
// overlay: glyph_fs. A label box (solid) or a text glyph (its atlas alpha) in the quad's colour.
// FIXME: the colour word is unpacked and made linear on every fragment, and lavapipe computes the
// sRGB powers whatever params.srgb says (a short branch runs both ways, one side kept), as mark_fs
// did before its tint came from the vertex program; glyph_vs could hand the tint over the same way.
#include "bindings.glsl"
OVERLAY_PARAMS_BLOCK(0, 1)
OVERLAY_LABEL_PARAMS_BLOCK(1, 0)
layout(set = 1, binding = 2) uniform texture2D atlas;
layout(set = 1, binding = 3) uniform sampler atlas_sampler;
layout(location = 0) in vec2 uv;
layout(location = 1) flat in uint rgba;
layout(location = 2) flat in uint flags;
layout(location = 0) out vec4 colour;
void main() {
  vec4 texel = textureLod(sampler2D(atlas, atlas_sampler), uv / labels.atlas_size, 0.0);
  vec3 c = vec3(float(rgba & 0xFFu), float((rgba >> 8) & 0xFFu), float((rgba >> 16) & 0xFFu)) / 255.0;
  if (params.srgb != 0u) c = srgb_to_linear(c);
  float alpha = float(rgba >> 24) / 255.0;
  if ((flags & 1u) == 0u) alpha *= texel.a;
  colour = vec4(c, alpha);
}
