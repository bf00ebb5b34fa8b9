/*
 * Builds records, index lists and tables on the CPU for drawing passes to read; each function
 * works from its arguments alone, so calls may come in any order.
 */
#include "shader-common/src/overlay.hpp"

namespace vey_shader_common {

OverlayItem OverlayItem::lock(const Anchor& anchor, bool making, const OverlayStyle& style, float progress) {
  OverlayItem item{};
  item.anchor = anchor;
  item.item_kind = kOverlayKindLock;
  item.style = style;
  // A made lock ignores the caller's progress and stores 1.
  item.progress = making ? progress : 1.0f;
  item.item_flags = making ? 0u : kOverlayFlagMade;
  return item;
}

std::pair<LabelParams, uint> LabelParams::layout(uint a, vec4 rect, uint b, uint c, uint e) {
  // The layout is defined in wrapping 32-bit arithmetic; huge counts wrap rather than trap.
  const float bin_scale = 0.03125f;  // 32-pixel bins
  LabelParams p{};
  // Starting one bin early and adding two to each count leaves at least one spare bin on each
  // side: a width of 1920 gives 60 + 2 = 62 bins.
  p.bin_origin[0] = rect.x - 32.0f;
  p.bin_origin[1] = rect.y - 32.0f;
  p.bins_x = saturating_u32(std::ceil(rect.z * bin_scale)) + 2u;
  p.bins_y = saturating_u32(std::ceil(rect.w * bin_scale)) + 2u;
  const uint bins = p.bins_x * p.bins_y;
  p.values[5] = 1.0f;
  p.scale[0] = 1.0f;
  p.scale[1] = 1.0f;
  // Three runs of one word per bin follow the first 34a words: with a = 2 and bins = 12 they start
  // at 68, 80 and 92, and r is 104.
  const uint r = 34u * a + 3u * bins;
  const uint t = r + 2u * b + 1166u;
  const uint sections[30] = {0u,       e,        0u,       0u,       a,        b,
                             4u * a,   5u * a,   6u * a,   r + 2u,   r + 1166u, t,
                             c + t,    0u,       a,        34u * a,  bins + 34u * a, 2u * bins + 34u * a,
                             8u * a,   9u * a,   21u * a,  22u * a,  23u * a,  r,
                             4u * e + c + t + 128u, 4u * e + c + t, 0xFFFFFFFFu, a, a, 2u * a};
  for (int i = 0; i < 30; ++i) p.sections[i] = sections[i];
  return {p, r};
}

std::vector<std::uint32_t> quad_indices(std::uint32_t n) {
  std::vector<std::uint32_t> indices;
  indices.reserve(std::size_t(n) * 6);
  for (std::uint32_t q = 0; q < n; ++q) {
    const std::uint32_t base = 4u * q;
    // Both triangles share the edge between corners 1 and 2; quad 1 gives 4, 5, 6, 6, 5, 7.
    for (std::uint32_t corner : {0u, 1u, 2u, 2u, 1u, 3u}) indices.push_back(base + corner);
  }
  return indices;
}

namespace smoke::sprite::flipbook {
std::array<vec4, 24> frame_table(const std::array<vec3, 16>& cells, const std::array<std::array<uint, 2>, 8>& entries,
                                 uint count, float value) {
  std::array<vec4, 24> rows{};
  for (int i = 0; i < 16; ++i) rows[i] = vec4(cells[i], value);
  for (uint j = 0; j < 8; ++j) {
    // A count above 8 fills just the eight rows, as j stops there.
    if (j < count) rows[16 + j] = vec4(float(entries[j][0]), float(entries[j][1]), 0.0f, 0.0f);
  }
  return rows;
}
}  // namespace smoke::sprite::flipbook

}  // namespace vey_shader_common
