#pragma once
// The class tables of the overlay: the shape points the mark programs draw outlines from and one
// class row per class number. They change only when the client's class marks change.
//
//   const ClassTables tables = items::class_tables(overlays.class_marks);
//   tables.points[0 … 18]       the built-in shapes; each class mark's outline follows
//   tables.rows[class_number]   size, flag, first point, point count
//
// The points begin with the built-in shapes that the mark kernels address by index:
//   0-3 square, 4-7 diamond, 8-9 vertical bar, 10-12 corner, 13-15 arrow head, 16-18 chevron.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "shader-common/src/overlay.hpp"
#include "vey-render/src/overlay/kept/overlays.hpp"

namespace vey_render::overlay::items {

// "overlay shapes" row (8 bytes): x, y in overlay pixels (or in units of the mark's scale).
struct ShapePoint {
  float x = 0.0f;
  float y = 0.0f;
};
static_assert(sizeof(ShapePoint) == 8);

// "overlay classes" row (16 bytes): size, flag byte, first shape point, point count.
using ClassRow = vey_shader_common::OverlayClassRow;
// Not constexpr: the size is a `const float` shared with GLSL, which no C++ constant expression may
// read (gcc lets it, clang does not).
inline const ClassRow kDefaultClassRow{vey_shader_common::kDefaultClassSize, 0, 0, 0};

inline constexpr std::size_t kBuiltInPoints = 19;
inline constexpr std::array<ShapePoint, kBuiltInPoints> kBuiltInShapes{{
    {-1, -1}, {1, -1}, {1, 1}, {-1, 1},      // square
    {0, -1.2f}, {1.2f, 0}, {0, 1.2f}, {-1.2f, 0},  // diamond
    {0, -1}, {0, 1},                          // vertical bar
    {0, -1}, {0, 0}, {-1, 0},                 // corner
    {0, -7}, {5, 0}, {-5, 0},                 // arrow head
    {-6, -7}, {6, -7}, {0, 0},                // chevron
}};

struct ClassTables {
  std::vector<ShapePoint> points;
  // One row per class number up to the largest used; rows without a mark keep the default
  // (size 5, no outline). Empty without class marks.
  std::vector<ClassRow> rows;
};

// The built-in points, then the first kMaxOutline points of each class mark's outline in order.
// A class number given twice keeps the last mark's row; both outlines stay in the points.
[[nodiscard]] ClassTables class_tables(std::span<const ClassMark> marks);

}  // namespace vey_render::overlay::items
