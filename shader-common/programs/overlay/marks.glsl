// The mark builders the mark kernels share: a shape around a projected point, a ring in pixels, a
// segment and an arc in space. Include after compute.glsl.

// Kind 2: points [first, first + count) of "overlay shapes" around the projected `at`, turned by
// `angle`, at `offset_scale` (offset x, y and scale, overlay pixels). A filled shape draws the
// triangle of its first three points in one quad.
Mark shape_mark(vec3 at, float reach, uint first, uint count, bool closed, float angle, vec3 offset_scale,
                uint flags, uint rgba, float width) {
  Mark m;
  uint quads = (flags & kMarkFilled) != 0u ? 1u : (closed ? count : count - 1u);
  m.head = 2u | (flags << 8) | (quads << 16);
  m.rgba = rgba;
  m.width = width;
  m.reach = reach;
  m.p = vec4(at, angle);
  m.q = vec4(offset_scale, 0.0);
  m.r = vec4(uintBitsToFloat(first), uintBitsToFloat(count), closed ? 1.0 : 0.0, 0.0);
  return m;
}

// Kind 3: a ring (a disc when filled) of `radius` px around the projected `at` moved by `offset`
// px, from `start` sweeping `sweep` radians (2π or more: the whole ring).
Mark ring_arc_mark(vec3 at, float reach, float radius, vec2 offset, float start, float sweep, uint flags, uint rgba,
                   float width) {
  Mark m;
  m.head = 3u | (flags << 8) | (1u << 16);
  m.rgba = rgba;
  m.width = width;
  m.reach = reach;
  m.p = vec4(at, radius);
  m.q = vec4(offset, 0.0, start);
  m.r = vec4(0.0, 0.0, 0.0, sweep);
  return m;
}

Mark ring_mark(vec3 at, float reach, float radius, uint flags, uint rgba, float width) {
  return ring_arc_mark(at, reach, radius, vec2(0.0), 0.0, 2.0 * kOverlayPi, flags, rgba, width);
}

// Kind 0: a segment in space, without depth reach.
Mark segment_mark(vec3 from, vec3 to, uint flags, uint rgba, float width) {
  Mark m;
  m.head = 0u | (flags << 8) | (1u << 16);
  m.rgba = rgba;
  m.width = width;
  m.reach = 0.0;
  m.p = vec4(from, 0.0);
  m.q = vec4(to, 0.0);
  m.r = vec4(0.0);
  return m;
}

// Kind 1: the arc P + Q cos θ + R sin θ for θ from a to b in `quads` pieces, without depth reach.
Mark arc_mark(vec3 centre, vec3 q, vec3 r, float a, float b, uint quads, uint flags, uint rgba, float width) {
  Mark m;
  m.head = 1u | (flags << 8) | (quads << 16);
  m.rgba = rgba;
  m.width = width;
  m.reach = 0.0;
  m.p = vec4(centre, a);
  m.q = vec4(q, b);
  m.r = vec4(r, 0.0);
  return m;
}
