/*
 * Turns quad kinds into slots and derives two parallel arrays from them, the uniforms and the
 * indirect draw records. Slot order ties them together: slot i has uniform i and names record
 * `first_record` + i. `QuadDraws::make` builds the slots and the uniform buffer, while
 * `quad_records` has to be given the same slots in the same order.
 */
#include "vey-render/src/impostor/quads.hpp"

#include <algorithm>

#include "vey-common/src/error/try.hpp"

namespace vey_render::impostor {

using vey_shader_common::MeshDraw;
using vey_shader_common::QuadUniform;

namespace {

constexpr std::uint32_t kQuadIndexCount = 6;

std::uint64_t uniform_stride(const vk::Device& device) {
  const std::uint64_t align =
      std::max<std::uint64_t>(device.limits()[vk::Limit::min_uniform_buffer_offset_alignment], 1);
  // Rounds the size up to a multiple of the alignment: 48 bytes become 256 at an alignment of 256
  // and stay 48 at 16. The floor of 1 keeps the division defined if the limit reads 0.
  return (sizeof(QuadUniform) + align - 1) / align * align;
}

}  // namespace

std::uint32_t mip_levels(std::uint32_t cell_size) {
  std::uint32_t levels = 1;
  for (std::uint32_t size = cell_size; size >= 15 && size % 2 == 0; size /= 2) {
    ++levels;
    // An even size with bit 1 set has an odd half, and 28 or less halves to at most 14, so the
    // loop condition would refuse another round anyway. 48 goes through 24 and ends with 3 levels.
    if ((size & 2u) != 0 || size <= 28) break;
  }
  return levels;
}

std::vector<QuadSlot> quad_slots(std::span<const assets::QuadKind> kinds) {
  std::vector<QuadSlot> slots;
  for (std::uint32_t k = 0; k < kinds.size(); ++k) {
    const auto& row = kinds[k].row;
    if (row.tier_count == 0) continue;
    // With first tier 10, three mesh tiers and five tiers in all, the impostor's row is 13. A kind
    // without tiers gets no slot, so slot positions and kind indices can differ.
    if (row.tier_count == row.mesh_tiers + 2) slots.push_back({k, row.first_tier + row.mesh_tiers, false});
    slots.push_back({k, row.first_tier + vey_shader_common::dot_tier(row), true});
  }
  return slots;
}

QuadUniform quad_uniform(const assets::QuadKind& kind, std::uint32_t record) {
  return {record,
          kind.views_per_side,
          kind.cell_size,
          mip_levels(kind.cell_size),
          vey_shader_common::float3_of(kind.centre),
          kind.radius,
          vey_shader_common::float3_of(kind.mean_colour),
          0};
}

std::vector<MeshDraw> quad_records(std::span<const QuadSlot> slots) {
  std::vector<MeshDraw> records;
  records.reserve(slots.size());
  for (const QuadSlot& slot : slots) records.push_back({kQuadIndexCount, 0, 0, 0, 0, 0, slot.tier_row, 0});
  return records;
}

std::expected<QuadDraws, memory::OutOfBudget> QuadDraws::make(const pass::ContextView& context,
                                                              std::span<const assets::QuadKind> kinds,
                                                              std::uint32_t first_record) {
  auto slots = quad_slots(kinds);
  std::vector<QuadUniform> uniforms;
  uniforms.reserve(slots.size());
  for (std::uint32_t i = 0; i < slots.size(); ++i) uniforms.push_back(quad_uniform(kinds[slots[i].kind], first_record + i));
  const std::uint64_t stride = uniform_stride(context.device);
  auto buffer = VEY_TRY(binding::uniforms<QuadUniform>(context, {kQuadUniformsLabel, memory::Subsystem::Mesh}, stride,
                                                       std::span<const QuadUniform>(uniforms)));
  return QuadDraws(std::move(slots), std::move(buffer), stride, first_record);
}

}  // namespace vey_render::impostor
