/*
 * Flattens the marks of all shapes, in list order, into one storage buffer, without recording
 * where each shape begins.
 */
#include "vey-render/src/overlay/kept.hpp"

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/binding/buffers.hpp"

namespace vey_render::overlay {

namespace {
constexpr gpu_tables::TableDescriptor kMarks{"overlay marks", 16, vk::BufferUsage::kStorage};
}  // namespace

std::expected<KeptOverlays, memory::OutOfBudget> KeptOverlays::make(const pass::ContextView& context,
                                                                    const Overlays& overlays) {
  std::vector<std::array<float, 4>> marks;
  for (const OverlayShape& shape : overlays.shapes) marks.insert(marks.end(), shape.marks.begin(), shape.marks.end());
  // With no marks at all the span would be zero bytes long; one zeroed mark keeps the buffer at 16
  // bytes.
  if (marks.empty()) marks.push_back({});
  auto table = VEY_TRY(binding::holding(context, kMarks.label, kMarks.usage, memory::Subsystem::Mesh,
                                        std::as_bytes(std::span(marks))));
  return KeptOverlays(std::move(table));
}

}  // namespace vey_render::overlay
