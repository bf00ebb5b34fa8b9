/*
 * Turns draw slots into indirect draws while setting little render pass state twice. rock_order()
 * picks and sorts the rock slots, drawable() tests whatever record_slot() will index or
 * dereference, and record_slot() compares each slot with the shared RecordState before it draws.
 * record_slot() tests nothing itself, so drawable() must have accepted the slot first.
 */
#include "vey-render/src/mesh/record.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace vey_render::mesh {

namespace vk = vey_render::vk;

namespace {

constexpr std::uint64_t kDrawBytes = 32;
constexpr std::uint32_t kViewGroup = 0;
constexpr std::uint32_t kMeshGroup = 1;
constexpr std::uint32_t kMaterialGroup = 2;
constexpr std::uint32_t kRockGroup = 3;

}  // namespace

std::vector<RockEntry> rock_order(std::span<const assets::DrawSlot> slots) {
  std::vector<RockEntry> rocks;
  for (std::uint32_t i = 0; i < slots.size(); ++i) {
    if (slots[i].rock) rocks.emplace_back(i, slots[i]);
  }
  // The draw index breaks ties, so the order is fixed although the sort is not stable: slots 4
  // (tier 1), 7 (tier 0) and 9 (tier 1) come out as 7, 4, 9.
  std::ranges::sort(rocks, {}, [](const RockEntry& e) { return std::pair(e.second.tier, e.first); });
  return rocks;
}

bool drawable(const DrawSource& source, std::uint32_t draw, const assets::DrawSlot& slot, std::uint32_t anisotropy) {
  // Has to come first, as the next test indexes kinds with this value.
  if (slot.kind >= source.kinds.size()) return false;
  if (slot.tier < assets::drawn_tier(source.kinds[slot.kind].residency)) return false;
  // The dynamic offset is a 32-bit word. At a stride of 256, draw 16777215 still fits and draw
  // 16777216 is refused.
  if (source.stride * draw > std::numeric_limits<std::uint32_t>::max()) return false;
  if (material_group(anisotropy, slot.tier) >= source.material_groups.size()) return false;
  return !slot.rock || source.rock != nullptr;
}

void record_slot(vk::RenderPass& pass, RecordState& state, const DrawSource& source, std::uint32_t anisotropy,
                 std::uint32_t draw, const assets::DrawSlot& slot, const vk::RenderPipeline& pipeline) {
  if (state.kind != slot.kind) {
    const auto& buffers = source.kinds[slot.kind].mesh_buffers;
    pass.set_vertex_buffer(0, buffers.vertices.get());
    pass.set_index_buffer(buffers.indices.get(), vk::IndexFormat::Uint32);
    state.kind = slot.kind;
  }
  // Pipelines are compared by address, so the caller must pass references that stay put while the
  // state is in use.
  if (state.pipeline != &pipeline) {
    pass.set_pipeline(pipeline);
    state.pipeline = &pipeline;
    // Groups need a pipeline's layout to be set against; every pipeline shares groups 0 to 2.
    if (!state.view_set) {
      pass.set_bind_group(kViewGroup, source.view);
      state.view_set = true;
    }
  }
  if (slot.rock && !state.rock_set) {
    pass.set_bind_group(kRockGroup, *source.rock);
    state.rock_set = true;
  }
  const std::uint32_t group = material_group(anisotropy, slot.tier);
  if (state.material_group != group) {
    pass.set_bind_group(kMaterialGroup, source.material_groups[group]);
    state.material_group = group;
  }
  // The offset differs for each draw, so this group is set every time.
  const std::array offset{static_cast<std::uint32_t>(source.stride * draw)};
  pass.set_bind_group(kMeshGroup, source.mesh, offset);
  pass.draw_indexed_indirect(source.draws, kDrawBytes * draw);
}

}  // namespace vey_render::mesh
