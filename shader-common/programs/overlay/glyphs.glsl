// What the kernels that write label glyphs share (label_text, volley_marks): the glyph quads of
// both sections, a glyph of the glyph table at a pen, and the digits of a count. Include after
// labels.glsl.
layout(std430, set = 3, binding = 2) buffer GlyphQuads { GlyphQuad glyph_quads[]; };

const uint kGlyphRowWords = 12u;
const uint kDigitZero = 16u;
const uint kSpace = 0u;
const uint kCountSignCode = 95u;

uint digits(uint n) {
  uint d = 1u;
  for (uint m = n; m >= 10u; m /= 10u) ++d;
  return d;
}
uint digit(uint n, uint i, uint count) {
  uint m = n;
  for (uint k = i + 1u; k < count; ++k) m /= 10u;
  return kDigitZero + m % 10u;
}
uint scaled_alpha(uint rgba, float a) {
  uint alpha = uint(min(255.0, floor(float(rgba >> 24) * a + 0.5)));
  return (rgba & 0x00FFFFFFu) | (alpha << 24);
}

void put(uint section, GlyphQuad q) {
  uint counter = labels.glyph_counters_at + section;
  if (!in_arena(counter)) return;
  uint slot = atomicAdd(words[counter], 1u);
  uint capacity = section == 0u ? labels.box_quads : labels.text_quads;
  uint at = section == 0u ? slot : labels.box_quads + slot;
  if (slot < capacity && at < uint(glyph_quads.length())) glyph_quads[at] = q;
}

void glyph(uint code, vec3 at, float radius, inout vec2 pen, uint rgba) {
  if (code >= 97u) return;
  uint g = labels.glyph_table_at + code * kGlyphRowWords;
  vec4 atlas = vec4(loadf(g), loadf(g + 1u), loadf(g + 2u), loadf(g + 3u));
  vec2 offset = vec2(loadf(g + 4u), loadf(g + 5u));
  vec2 size = vec2(loadf(g + 6u), loadf(g + 7u));
  if (size.x > 0.0 && size.y > 0.0) {
    put(1u, GlyphQuad(vec4(at, radius), vec4(pen + offset, size), atlas, rgba, 0u, 0u, 0u));
  }
  pen.x += loadf(g + 8u);
}

// The count sign and the count in decimal from `pen`, at `at` (camera-relative) and `radius`.
void count_text(uint n, vec3 at, float radius, vec2 pen, uint rgba) {
  glyph(kCountSignCode, at, radius, pen, rgba);
  uint count = digits(n);
  for (uint i = 0u; i < count; ++i) glyph(digit(n, i, count), at, radius, pen, rgba);
}
