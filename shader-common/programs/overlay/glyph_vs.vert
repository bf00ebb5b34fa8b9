#version 460
// overlay: glyph_vs. Six vertices a glyph quad: its position projected again, plus its pixel
// offset, with the origin on a whole target pixel so that text stays sharp; and the quad's colour
// as glyph_fs draws it, worked out here once a vertex rather than on every fragment.
#include "bindings.glsl"
OVERLAY_VIEW_BLOCK(0, 0)
OVERLAY_PARAMS_BLOCK(0, 1)
layout(std430, set = 1, binding = 1) readonly buffer GlyphQuads { GlyphQuad quads[]; };
layout(location = 0) out vec2 uv;
layout(location = 1) flat out vec4 tint;
layout(location = 2) flat out uint flags;

const vec2 kCorners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(0, 1), vec2(1, 0), vec2(1, 1));

void main() {
  uint i = uint(gl_InstanceIndex), v = uint(gl_VertexIndex) % 6u;
  gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
  uv = vec2(0.0);
  tint = vec4(0.0);
  flags = 0u;
  if (i >= uint(quads.length())) return;
  GlyphQuad q = quads[i];
  vec4 c = view.view_projection * vec4(q.position_radius.xyz, 1.0);
  if (c.w < view.near_words.x) return;
  vec4 port = params.viewport;
  float scale = params.pixel_scale;
  vec2 at = vec2(port.x + (c.x / c.w * 0.5 + 0.5) * port.z, port.y + (0.5 - c.y / c.w * 0.5) * port.w);
  vec2 origin = floor((at + q.offset_size.xy) * scale + 0.5) / scale;
  vec2 corner = kCorners[v];
  vec2 p = origin + q.offset_size.zw * corner;
  gl_Position = vec4((p.x - port.x) / port.z * 2.0 - 1.0, 1.0 - (p.y - port.y) / port.w * 2.0, 0.0, 1.0);
  uv = mix(q.atlas.xy, q.atlas.zw, corner);
  // The channels over 255, made linear for an sRGB target, and the alpha over 255: the same
  // operations glyph_fs once did on each fragment, so the picture keeps its bits. There lavapipe
  // ran the sRGB powers whatever params.srgb said (a short branch runs both ways, one side kept).
  vec3 rgb = vec3(float(q.rgba & 0xFFu), float((q.rgba >> 8) & 0xFFu), float((q.rgba >> 16) & 0xFFu)) / 255.0;
  if (params.srgb != 0u) rgb = srgb_to_linear(rgb);
  tint = vec4(rgb, float(q.rgba >> 24) / 255.0);
  flags = q.flags;
}
