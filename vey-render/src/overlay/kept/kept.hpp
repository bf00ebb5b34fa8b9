#pragma once
// The GPU class tables the scene keeps for the client's overlays: "overlay shapes" and
// "overlay classes" (class_tables.hpp), rebuilt only when the class marks change.
//
//   if (!kept || !same_class_marks(old.class_marks, next.class_marks))
//     kept = VEY_TRY(KeptOverlays::make(context, next));   // a refusal leaves `kept` as it was
//
// This folder sits above the scene, which holds the kept overlays as a part (scene_overlays.hpp)
// without knowing them, and below the overlay pass, which reads them.
#include <cstdint>
#include <expected>
#include <span>

#include "vey-render/src/gpu_tables/tables.hpp"
#include "vey-render/src/overlay/kept/overlays.hpp"

namespace vey_render::overlay {

// True when the two lists hold the same marks in the same order, every float compared by its bits:
// a NaN outline point equals itself (so it does not rebuild the tables at every hand-out), and −0
// differs from 0 (the programs may see the difference).
[[nodiscard]] bool same_class_marks(std::span<const ClassMark> a, std::span<const ClassMark> b);

class KeptOverlays {
 public:
  // The class tables of `overlays` in two storage buffers under the memory line (counted under
  // Mesh). Without class marks "overlay classes" holds one zero row and the row count is 0.
  [[nodiscard]] static std::expected<KeptOverlays, memory::OutOfBudget> make(const pass::ContextView& context,
                                                                            const Overlays& overlays);

  [[nodiscard]] const gpu_tables::Table& shapes() const { return shapes_; }
  [[nodiscard]] const gpu_tables::Table& classes() const { return classes_; }
  // Class rows in "overlay classes"; a class number at or beyond it reads the default row.
  [[nodiscard]] std::uint32_t class_rows() const { return class_rows_; }

 private:
  KeptOverlays(gpu_tables::Table shapes, gpu_tables::Table classes, std::uint32_t class_rows)
      : shapes_(std::move(shapes)), classes_(std::move(classes)), class_rows_(class_rows) {}
  gpu_tables::Table shapes_;
  gpu_tables::Table classes_;
  std::uint32_t class_rows_ = 0;
};

}  // namespace vey_render::overlay
