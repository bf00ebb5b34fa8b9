/*
 * Builds the point and class row tables in two passes over the marks: the first sizes the rows,
 * the second appends outlines and fills rows.
 */
#include "vey-render/src/overlay/kept/class_tables.hpp"

#include <algorithm>

namespace vey_render::overlay::items {

ClassTables class_tables(std::span<const ClassMark> marks) {
  ClassTables tables;
  tables.points.assign(kBuiltInShapes.begin(), kBuiltInShapes.end());
  std::size_t row_count = 0;
  for (const ClassMark& mark : marks) row_count = std::max(row_count, std::size_t(mark.class_number) + 1);
  tables.rows.assign(row_count, ClassRow{});
  for (const ClassMark& mark : marks) {
    // Taken before the outline is appended: a first mark with 20 points gets first 19 and count
    // 16, so the next starts at 35.
    const auto first = std::uint32_t(tables.points.size());
    std::uint32_t count = 0;
    if (mark.outline) {
      count = std::uint32_t(std::min(mark.outline->size(), kMaxOutline));
      for (std::uint32_t i = 0; i < count; ++i) tables.points.push_back({(*mark.outline)[i][0], (*mark.outline)[i][1]});
    }
    tables.rows[mark.class_number] = ClassRow{mark.size, mark.flag, first, count};
  }
  return tables;
}

}  // namespace vey_render::overlay::items
