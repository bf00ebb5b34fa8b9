// Small maths that the in-match interface shares with the overlay, label, smoke and effect passes.
//
//   overlay_clip(view, p) / draw_project(view, rect, p, out)   a point relative to the view's
//                                     origin (m) to clip space / to pixels and reversed depth
//   OverlayItem::lock(...)            the overlay item of a lock mark
//   LabelParams::layout(...)          the label pass's buffer layout
//   overlay::labels::code_of(c)       a character's glyph code in the label font
//   quad_indices(n)                   two triangles a quad
//   half_size, lane_dispatch          sizes of the half-resolution smoke passes
//   frame_table(...)                  the smoke sprites' flipbook table
//   beam_seed(key, index, value)      the random seed of a laser beam
//   RibbonLook                        (shader-common/src/ribbon.hpp)
#ifndef VEY_SHADER_COMMON_OVERLAY
#define VEY_SHADER_COMMON_OVERLAY

#ifdef __cplusplus
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>
#endif
#include "shader-common/src/ribbon.hpp"
#include "shader-common/src/view.hpp"

VEY_BEGIN

// What an overlay item is attached to (eight words).
struct Anchor {
  int signed_words[3];
  uint words[5];
};

struct OverlayStyle {
  uint word_1;
  float value;
  uint word_2;
  uint word_3;
};

// One overlay item (28 words).
struct OverlayItem {
  Anchor anchor;
  Anchor second_anchor;
  float values[3];
  uint item_kind;
  OverlayStyle style;
  float progress;
  float value;
  uint item_flags;
  uint reserved;
#ifdef __cplusplus
  // A lock mark: a part ring while the lock is being made, a whole ring (flag 8) once made.
  [[nodiscard]] static OverlayItem lock(const Anchor& anchor, bool making, const OverlayStyle& style, float progress);
#endif
};

// One hologram to draw (20 words): where, turned how, in which style, from which model pose and
// at which size (metres, twice the kind's radius).
struct HologramRow {
  Anchor anchor;
  float orientation[4];  // rotation quaternion x, y, z, w
  OverlayStyle style;
  uint model_pose;
  float size;
  uint reserved[2];
};

// One row of the overlay's class table (4 words): the class's mark size (overlay pixels), its flag
// byte, and its outline as a run of the shape points (count 0: none). A class number at or beyond
// the table's row count reads as size kDefaultClassSize without an outline.
struct OverlayClassRow {
  float size;
  uint flags;
  uint first_point;
  uint point_count;
};
const float kDefaultClassSize = 5.0f;

// The label pass's parameters (44 words): bins of 32 pixels around the screen rectangle, and
// thirty words of counts and word offsets of the sections of its buffer.
struct LabelParams {
  float bin_origin[2];
  uint bins_x;
  uint bins_y;
  float values[7];
  uint word;
  float scale[2];
  uint sections[30];
#ifdef __cplusplus
  // `labels` labels on the rectangle (origin x, y, size x, y) with the caller counts b, c and e;
  // also returns the section offset r = 34 × labels + 3 × bins.
  [[nodiscard]] static std::pair<LabelParams, uint> layout(uint labels, vec4 rect, uint b, uint c, uint e);
#endif
};

#ifdef __cplusplus
static_assert(sizeof(Anchor) == 8 * 4);
static_assert(sizeof(OverlayItem) == 28 * 4);
static_assert(sizeof(HologramRow) == 20 * 4);
static_assert(sizeof(OverlayClassRow) == 4 * 4);
static_assert(sizeof(LabelParams) == 44 * 4);
#endif

// Anchor kinds (Anchor::words[0]): none, a row of the drawn poses (words[1]), a fixed grid
// position, a chain row (words[2]).
const uint kAnchorNone = 0u;
const uint kAnchorPose = 1u;
const uint kAnchorFixed = 2u;
const uint kAnchorChain = 3u;

const uint kOverlayKindLock = 9u;
const uint kOverlayFlagMade = 8u;

VEY_FN vec4 overlay_clip(VEY_IN(View) view, vec3 p) {
  mat4 m = view.view_projection;
  VEY_PRECISE vec4 c = vec4(((m[2][0] * p.z) + ((m[1][0] * p.y) + (m[0][0] * p.x))) + m[3][0],
                            ((m[2][1] * p.z) + ((m[1][1] * p.y) + (m[0][1] * p.x))) + m[3][1],
                            ((m[2][2] * p.z) + ((m[1][2] * p.y) + (m[0][2] * p.x))) + m[3][2],
                            ((m[2][3] * p.z) + ((m[1][3] * p.y) + (m[0][3] * p.x))) + m[3][3]);
  return c;
}

// The pixel (x, y) and reversed depth (z) of p on the rectangle (origin x, y, size x, y); false
// when p is nearer than the near plane.
VEY_FN bool draw_project(VEY_IN(View) view, vec4 rect, vec3 p, VEY_OUT(vec3) screen) {
  mat4 m = view.view_projection;
  VEY_PRECISE float w = (m[2][3] * p.z + (m[1][3] * p.y + m[0][3] * p.x)) + m[3][3];
  screen = vec3(0.0f, 0.0f, 0.0f);
  if (view.near > w) return false;
  vec4 c = overlay_clip(view, p);
  VEY_PRECISE float nx = c.x / w * 0.5f;
  VEY_PRECISE float ny = c.y / w * 0.5f;
  VEY_PRECISE vec3 s = vec3((0.5f + nx) * rect.z + rect.x, (0.5f - ny) * rect.w + rect.y, c.z / w);
  screen = s;
  return true;
}

VEY_FN uint half_extent(uint n) { return max(n - n / 2u, 1u); }

// Rows of 65536 lanes in workgroups of 64: (x, y) workgroups.
VEY_FN uint lane_dispatch_x(uint n) { return (min(n, 65536u) + 63u) / 64u; }
VEY_FN uint lane_dispatch_y(uint n) { return n / 65536u + (n % 65536u != 0u ? 1u : 0u); }

// The first output word of the published pcg3d hash.
VEY_FN uint pcg3d_first(uint a, uint b, uint c) {
  uint x = a * 1664525u + 1013904223u;
  uint y = b * 1664525u + 1013904223u;
  uint z = c * 1664525u + 1013904223u;
  x += y * z;
  y += z * x;
  z += x * y;
  x = x ^ (x >> 16u);
  y = y ^ (y >> 16u);
  z = z ^ (z >> 16u);
  return x + y * z;
}

VEY_FN uint beam_seed_words(uint key_low, uint key_high, uint index, uint value) {
  return pcg3d_first(pcg3d_first(key_low, key_high, index & 0xFFFFu), value, 0u);
}

#ifdef __cplusplus
namespace overlay {
[[nodiscard]] inline vec4 clip(const View& view, vec3 p) { return overlay_clip(view, p); }
namespace draw {
struct Projected {
  vec2 pixel;
  float depth;
};
// Empty when the point is nearer than the near plane.
[[nodiscard]] inline std::optional<Projected> project(const View& view, vec4 rect, vec3 p) {
  vec3 s;
  if (!draw_project(view, rect, p, s)) return std::nullopt;
  return Projected{vec2(s.x, s.y), s.z};
}
// The same for a point whose clip place `c = overlay_clip(view, p)` is at hand (its w is the depth
// `draw_project` works out first, the same float steps in the same order): the same bits.
[[nodiscard]] inline std::optional<Projected> project_clip(const View& view, vec4 rect, vec4 c) {
  if (view.near > c.w) return std::nullopt;
  const float nx = c.x / c.w * 0.5f;
  const float ny = c.y / c.w * 0.5f;
  return Projected{vec2((0.5f + nx) * rect.z + rect.x, (0.5f - ny) * rect.w + rect.y), c.z / c.w};
}
}  // namespace draw
}  // namespace overlay

namespace overlay::labels {
// The label font's glyph codes: ' ' to '~' are 0 to 94, then the count sign written before a
// count and the middle dot; the programs draw nothing for a code of kGlyphCodes or above.
inline constexpr uint kCountSign = 95u;
inline constexpr uint kMiddleDot = 96u;
inline constexpr uint kGlyphCodes = 97u;

// The glyph code of a character; none for a character the font has no glyph for (left out of a
// text).
[[nodiscard]] constexpr std::optional<uint> code_of(char32_t c) {
  if (c >= U' ' && c <= U'~') return uint(c - U' ');
  if (c == U'\u00D7') return kCountSign;  // ×
  if (c == U'\u00B7') return kMiddleDot;  // ·
  return std::nullopt;
}
}  // namespace overlay::labels

// The index list of n quads: 4q, 4q+1, 4q+2, 4q+2, 4q+1, 4q+3 for each quad q.
[[nodiscard]] std::vector<std::uint32_t> quad_indices(std::uint32_t n);

namespace smoke {
namespace half {
// ceil(n / 2) per side, at least 1.
[[nodiscard]] inline std::pair<uint, uint> half_size(uint w, uint h) { return {half_extent(w), half_extent(h)}; }
}  // namespace half
namespace expand {
[[nodiscard]] inline std::pair<uint, uint> lane_dispatch(uint n) { return {lane_dispatch_x(n), lane_dispatch_y(n)}; }
}  // namespace expand
namespace sprite::flipbook {
// Sixteen rows of a cell's three floats and `value`, then eight rows of an entry's two words as
// floats and two zeros (four zeros past `count`).
[[nodiscard]] std::array<vec4, 24> frame_table(const std::array<vec3, 16>& cells,
                                               const std::array<std::array<uint, 2>, 8>& entries, uint count,
                                               float value);
}  // namespace sprite::flipbook
}  // namespace smoke

namespace effects::beam {
[[nodiscard]] inline uint beam_seed(std::uint64_t key, std::uint16_t index, uint value) {
  return beam_seed_words(uint(key), uint(key >> 32), index, value);
}
}  // namespace effects::beam
#endif

VEY_END

#endif
