#pragma once
// The overlay description the client hands to the scene, and the GPU buffers kept for it.
//
//   auto kept = VEY_TRY(KeptOverlays::make(context, overlays));
//   if (same_shapes(old, overlays)) …              // the buffers can stay; only the copy changes
//
// FIXME: a stand-in until overlays are drawn: the description carries its shapes (the part that
// decides whether the kept buffers stay) and keeps the rest as opaque lists; the kept buffers
// hold the shapes' marks and nothing reads them yet.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "vey-render/src/gpu_tables/tables.hpp"

namespace vey_render::overlay {

// One overlay shape: its size figure, two small fields and its 16-byte marks (four floats each).
struct OverlayShape {
  float size = 0.0f;
  std::uint16_t class_number = 0;
  std::uint8_t flag = 0;
  std::vector<std::array<float, 4>> marks;
  // Floats compare as numbers: 0 equals −0, and a NaN equals nothing.
  friend bool operator==(const OverlayShape&, const OverlayShape&) = default;
};

struct Overlays {
  std::vector<OverlayShape> shapes;
  std::vector<std::array<float, 4>> entries;  // 16-byte entries
  std::vector<std::array<float, 4>> class_marks;
  std::optional<std::array<float, 3>> item;  // the 12-byte item
  std::array<float, 4> scalars{};
  friend bool operator==(const Overlays&, const Overlays&) = default;
};

// True when the kept buffers of `kept` serve `next`: as many shapes, each equal.
[[nodiscard]] inline bool same_shapes(const Overlays& kept, const Overlays& next) { return kept.shapes == next.shapes; }

class KeptOverlays {
 public:
  // One buffer of every shape's marks (at least one mark's room), under the memory line.
  [[nodiscard]] static std::expected<KeptOverlays, memory::OutOfBudget> make(const pass::ContextView& context,
                                                                            const Overlays& overlays);
  [[nodiscard]] const gpu_tables::Table& marks() const { return marks_; }

 private:
  explicit KeptOverlays(gpu_tables::Table marks) : marks_(std::move(marks)) {}
  gpu_tables::Table marks_;
};

}  // namespace vey_render::overlay
