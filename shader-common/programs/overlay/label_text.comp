#version 460
// overlay: label_text. One invocation a ship label: whether its name label is shown (not covering
// a blocked rectangle, another mark, or the box of a label with priority), its fade, and its box
// and glyph quads.
// A group root writes the group's label instead: the count sign and its member count beside the
// group's class icons.
// FIXME: lavapipe still compiles this kernel for about 5 s on two cores (`KernelCompile`, bench
// compile_bench.cpp), half of it the name label's box and cover test (`box_of`, whose text width
// runs three loops, inlined here and inside `shown`'s loop over the neighbouring cells).
#extension GL_EXT_control_flow_attributes : require
#include "compute.glsl"
#include "labels.glsl"
#include "glyphs.glsl"
layout(local_size_x = 64) in;


uint ship_number(uint x) { return load(labels.ship_numbers_at + x); }
bool own_label(uint x) { return load(labels.own_flags_at + x) != 0u; }
vec2 mark_offset(uint x) {
  return vec2(uintBitsToFloat(load(labels.mark_offsets_at + 2u * x)), uintBitsToFloat(load(labels.mark_offsets_at + 2u * x + 1u)));
}
float advance(uint code) { return code < 97u ? uintBitsToFloat(load(labels.glyph_table_at + code * kGlyphRowWords + 8u)) : 0.0; }

// The class text of key k: (first code, length) in the codes section; none gives length 0.
uvec2 text_of(uint k) {
  if (k >= labels.text_count) return uvec2(0u);
  return uvec2(load(labels.text_table_at + 2u * k), load(labels.text_table_at + 2u * k + 1u));
}
// The width of a label's text: the class text, a space when there is one, the number.
float text_width(uint x) {
  uvec2 t = text_of(rec(x, kRecCount));
  uint n = ship_number(x) - 0x10000u;
  float w = 0.0;
  for (uint i = 0u; i < t.y; ++i) w += advance(load(labels.codes_at + t.x + i));
  if (t.y > 0u) w += advance(kSpace);
  uint count = digits(n);
  for (uint i = 0u; i < count; ++i) w += advance(digit(n, i, count));
  return w;
}
// A lone label's box: left, top, right, bottom.
vec4 box_of(uint x) {
  vec2 p = rec_point(x) + mark_offset(x);
  float w = text_width(x) + 4.0;
  float top = p.y + recf(x, kRecSize) + 3.0;
  return vec4(p.x - 0.5 * w, top, p.x + 0.5 * w, top + labels.line_px + 4.0);
}
bool overlaps(vec4 a, vec4 b) { return a.x < b.z && b.x < a.z && a.y < b.w && b.y < a.w; }
bool named(uint x) { return (ship_number(x) & 0x10000u) != 0u && !own_label(x); }
// Whether `o` is drawn before `x`: the lower kind, then the nearer, then the lower index.
bool before(uint o, uint x) {
  uint ko = rec(o, kRecKind), kx = rec(x, kRecKind);
  if (ko != kx) return ko < kx;
  float dox = recf(o, kRecDistance), dx = recf(x, kRecDistance);
  if (dox != dx) return dox < dx;
  return o < x;
}
vec2 standing_point(uint o, uint mode) {
  if (mode == 2u) return group_centre(o);
  return rec_point(o) + mark_offset(o);
}

bool shown(uint x, vec4 box) {
  for (uint i = 0u; i < labels.rect_count; ++i) {
    uint at = labels.rects_at + 4u * i;
    if (overlaps(box, vec4(loadf(at), loadf(at + 1u), loadf(at + 2u), loadf(at + 3u)))) return false;
  }
  vec4 wide = box + vec4(-4.0, -1.0, 4.0, 8.0);
  uvec2 c0 = cell_of(wide.xy), c1 = cell_of(wide.zw);
  uint row0 = max(c0.y, 1u) - 1u, row1 = min(max(c0.y, 1u) + 1u, c1.y);
  for (uint cy = row0; cy <= row1; ++cy) {
    for (uint cx = c0.x; cx <= min(c0.x + 6u, c1.x); ++cx) {
      uvec2 span = cell_span(cx, cy);
      for (uint s = span.x; s < span.y; ++s) {
        uint o = load_or_none(labels.sorted_at + s);
        if (o == x || !is_label(o) || o >= labels.ship_labels) continue;
        uint mode = mode_of(o);
        if (mode == 1u) continue;
        vec2 q = standing_point(o, mode);
        if (q.x >= wide.x && q.x <= wide.z && q.y >= wide.y && q.y <= wide.w) return false;
        if (mode == 0u && named(o) && before(o, x) && overlaps(box_of(o), box)) return false;
      }
    }
  }
  return true;
}

// The glyphs of a label, each through the one `glyph` of the phase loop at the end of main:
// inlined at each of the five places that wrote one (a glyph quad is an atomic and a 16-word
// store), they made most of this kernel's compile time on lavapipe. The phases keep the order of
// those places, so every quad gets the slot it had: a group root's count sign (phase 0) and member
// count (1); a name label's class text (2), the space after it (3) and its number (4).
const uint kGlyphPhases = 5u;

void main() {
  uint x = gl_GlobalInvocationID.x;
  if (!is_label(x) || x >= labels.ship_labels) return;
  uint alpha_at = labels.alpha_at + x;
  if (!placed(x)) {
    storef(alpha_at, 0.0);
    return;
  }
  uint mode = mode_of(x);
  bool group = mode == 2u;
  vec3 at = vec3(recf(x, 8u), recf(x, 9u), recf(x, 10u));
  float radius = recf(x, 11u);
  vec2 pen;
  uint rgba;
  uint number;  // written in digits: the group's member count or the ship's number
  uvec2 t = uvec2(0u);  // a name label's class text
  if (group) {
    // A group root's label: the count sign and the member count, 4 px right of its last class
    // icon, centred on the group centre's height; no box.
    storef(alpha_at, 0.0);
    uint icons[4];
    float xs[4];
    float right = icon_places(icons, group_icons(x, icons), xs);
    vec2 centre = group_centre(x);
    pen = vec2(centre.x + right + 4.0, centre.y - 0.5 * labels.line_px + labels.drop_px) - rec_point(x);
    number = members(x);
    rgba = params.styles[min(rec(x, kRecKind), 2u)].x;
  } else {
    if ((ship_number(x) & 0x10000u) == 0u || own_label(x)) {
      storef(alpha_at, 0.0);
      return;
    }
    vec4 box = box_of(x);
    bool show = mode == 0u && (labels.flags & 2u) != 0u && shown(x, box);
    float step = labels.dt / labels.fade_s;
    float alpha = show ? min(1.0, loadf(alpha_at) + step) : max(0.0, loadf(alpha_at) - step);
    storef(alpha_at, alpha);
    if (!(alpha > 0.0)) return;

    vec2 point = rec_point(x);
    put(0u, GlyphQuad(vec4(at, radius), vec4(box.xy - point, box.zw - box.xy), vec4(0.0),
                      scaled_alpha(labels.box_rgba, alpha), 1u, 0u, 0u));
    uint kind = rec(x, kRecKind);
    rgba = scaled_alpha(params.styles[min(kind, 2u)].x, alpha);
    pen = vec2(box.x + 2.0, box.y + 2.0 + labels.drop_px) - point;
    t = text_of(rec(x, kRecCount));
    number = ship_number(x) - 0x10000u;
  }
  uint count = digits(number);
  [[dont_unroll]] for (uint phase = 0u; phase < kGlyphPhases; ++phase) {
    uint glyphs = 0u;
    if (phase == 0u) {
      glyphs = group ? 1u : 0u;
    } else if (phase == 1u) {
      glyphs = group ? count : 0u;
    } else if (phase == 2u) {
      glyphs = group ? 0u : t.y;
    } else if (phase == 3u) {
      glyphs = !group && t.y > 0u ? 1u : 0u;
    } else {
      glyphs = group ? 0u : count;
    }
    for (uint i = 0u; i < glyphs; ++i) {
      uint code = kSpace;
      if (phase == 0u) {
        code = kCountSignCode;
      } else if (phase == 2u) {
        code = load(labels.codes_at + t.x + i);
      } else if (phase != 3u) {
        code = digit(number, i, count);
      }
      glyph(code, at, radius, pen, rgba);
    }
  }
}
