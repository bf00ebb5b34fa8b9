#pragma once
// The impostor pass's draw list: one quad slot per drawn distant tier of each kind (its dot on the
// last tier, its impostor on the tier after its mesh tiers when it has one), one indexed indirect
// draw record per slot in the mesh pass's "mesh draws" after the draw slots, and one 48-byte
// `QuadUniform` per slot in "quad uniforms" at the device's uniform offset alignment.
//
//   auto draws = VEY_TRY(QuadDraws::make(context, quad_kinds, first_record));  // OutOfBudget
//   const auto records = quad_records(draws.slots());                          // into "mesh draws"
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "shader-common/src/draws.hpp"
#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/assets/quad_kind.hpp"
#include "vey-render/src/memory/memory.hpp"

namespace vey_render::impostor {

inline constexpr const char* kQuadUniformsLabel = "quad uniforms";

struct QuadSlot {
  std::uint32_t kind;      // the quad kind's index (its KindId)
  std::uint32_t tier_row;  // the bucket the cull pass fills for it
  bool dot;
};

// The mip levels of an atlas cell `cell_size` pixels wide: 1, plus one per halving while the size
// is at least 15 and even, stopping after a halving from a size with bit 1 set or at most 28
// (64 → 4, 128 → 5, 30 → 2).
[[nodiscard]] std::uint32_t mip_levels(std::uint32_t cell_size);

// Per kind in order: its impostor slot when its tier count is its mesh tiers + 2, then its dot.
[[nodiscard]] std::vector<QuadSlot> quad_slots(std::span<const assets::QuadKind> kinds);

// A quad slot's uniform, its draw record being `record`.
[[nodiscard]] vey_shader_common::QuadUniform quad_uniform(const assets::QuadKind& kind, std::uint32_t record);

// Each slot's "mesh draws" record: six indices and the slot's tier row, zero elsewhere.
[[nodiscard]] std::vector<vey_shader_common::MeshDraw> quad_records(std::span<const QuadSlot> slots);

class QuadDraws {
 public:
  // The slots of `kinds` and their "quad uniforms" at the device's stride; the slots' draw records
  // follow `first_record` in "mesh draws". OutOfBudget when the uniforms are refused.
  [[nodiscard]] static std::expected<QuadDraws, memory::OutOfBudget> make(const pass::ContextView& context,
                                                                          std::span<const assets::QuadKind> kinds,
                                                                          std::uint32_t first_record);

  [[nodiscard]] std::span<const QuadSlot> slots() const { return slots_; }
  [[nodiscard]] const vk::Buffer& uniforms() const { return uniforms_.get(); }
  [[nodiscard]] std::uint64_t stride() const { return stride_; }
  [[nodiscard]] std::uint32_t first_record() const { return first_record_; }

 private:
  QuadDraws(std::vector<QuadSlot> slots, binding::TrackedBuffer uniforms, std::uint64_t stride,
            std::uint32_t first_record)
      : slots_(std::move(slots)), uniforms_(std::move(uniforms)), stride_(stride), first_record_(first_record) {}

  std::vector<QuadSlot> slots_;
  binding::TrackedBuffer uniforms_;
  std::uint64_t stride_;
  std::uint32_t first_record_;
};

}  // namespace vey_render::impostor
