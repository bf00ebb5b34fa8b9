/*
 * Compares class marks by bits and uploads their tables. The comparison tells a caller whether the
 * existing buffers still serve; building goes from the marks to CPU tables, then to two storage
 * buffers that are owned together with the row count.
 */
#include "vey-render/src/overlay/kept/kept.hpp"

#include <algorithm>
#include <bit>

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/overlay/kept/class_tables.hpp"

namespace vey_render::overlay {

namespace {
constexpr gpu_tables::TableDescriptor kShapes{"overlay shapes", sizeof(items::ShapePoint), vk::BufferUsage::kStorage};
constexpr gpu_tables::TableDescriptor kClasses{"overlay classes", sizeof(items::ClassRow), vk::BufferUsage::kStorage};

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool same_mark(const ClassMark& a, const ClassMark& b) {
  if (!same_bits(a.size, b.size) || a.class_number != b.class_number || a.flag != b.flag) return false;
  // A missing outline and an empty one count as different here, though both end up as a class row
  // with a point count of 0.
  if (a.outline.has_value() != b.outline.has_value()) return false;
  if (!a.outline) return true;
  return std::ranges::equal(*a.outline, *b.outline, [](const auto& p, const auto& q) {
    return same_bits(p[0], q[0]) && same_bits(p[1], q[1]);
  });
}
}  // namespace

bool same_class_marks(std::span<const ClassMark> a, std::span<const ClassMark> b) {
  return std::ranges::equal(a, b, same_mark);
}

std::expected<KeptOverlays, memory::OutOfBudget> KeptOverlays::make(const pass::ContextView& context,
                                                                    const Overlays& overlays) {
  items::ClassTables tables = items::class_tables(overlays.class_marks);
  // The count is taken before the placeholder row is added, so without class marks it stays 0
  // while the buffer still has 16 bytes to hold.
  const auto class_rows = std::uint32_t(std::min<std::size_t>(tables.rows.size(), UINT32_MAX));
  if (tables.rows.empty()) tables.rows.push_back(items::ClassRow{0.0f, 0, 0, 0});
  auto shapes = VEY_TRY(binding::holding(context, kShapes.label, kShapes.usage, memory::Subsystem::Mesh,
                                         std::as_bytes(std::span(tables.points))));
  // The object is built only once both buffers exist, so a refusal here never yields shapes
  // without classes.
  auto classes = VEY_TRY(binding::holding(context, kClasses.label, kClasses.usage, memory::Subsystem::Mesh,
                                          std::as_bytes(std::span(tables.rows))));
  return KeptOverlays(std::move(shapes), std::move(classes), class_rows);
}

}  // namespace vey_render::overlay
