#pragma once
// Recording the indirect draws of a list of draw slots into the scene pass: one
// `draw_indexed_indirect` per drawn slot, with the state it needs set only when it changes from
// the slot drawn before (vertex and index buffers per kind, the pipeline, the rock material's
// group 3, the material group 2 of the anisotropy level), so that the rock order by tier and the
// install order of own slots keep state changes rare.
//
//   RecordState state;   // one per view and frame: the three lists share it
//   record_meshes(pass, state, source, anisotropy, rock_order, [&](const DrawSlot&) { return rock; });
//
// A slot is skipped, and changes nothing, when its kind is not installed, its tier is finer than
// the kind's drawn tier, stride × draw index leaves 32 bits, its material group is not among the
// groups, or it is a rock slot while no rock material is set.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vey-render/src/assets/assets.hpp"
#include "vey-render/src/vk/device.hpp"

namespace vey_render::mesh {

// A rock slot with its draw index (its place in the draw-slot list).
using RockEntry = std::pair<std::uint32_t, assets::DrawSlot>;

// The rock slots of `slots`, sorted by (tier, draw index): finer tiers first.
[[nodiscard]] std::vector<RockEntry> rock_order(std::span<const assets::DrawSlot> slots);

// The material group (sampler) of a slot's tier at an Anisotropy level: min(level, 3) for tiers 0
// and 1; for coarser tiers 1 while the level is above 0, else 0. Its anisotropy clamp is
// 2^group.
[[nodiscard]] constexpr std::uint32_t material_group(std::uint32_t anisotropy, std::uint32_t tier) {
  if (tier <= 1) return anisotropy < 3 ? anisotropy : 3;
  return anisotropy != 0 ? 1 : 0;
}

// What recording reads of the mesh pass.
struct DrawSource {
  std::span<const assets::Installed> kinds;
  std::span<const vk::BindGroup> material_groups;  // one per anisotropy clamp
  const vk::BindGroup* rock = nullptr;              // none: no rock material is set
  const vk::BindGroup& view;                        // group 0
  const vk::BindGroup& mesh;                        // group 1, offset per draw
  const vk::Buffer& draws;                          // "mesh draws"
  std::uint64_t stride = 0;                              // of "mesh draw uniforms"
};

// What the slots drawn so far in this pass have set.
struct RecordState {
  const vk::RenderPipeline* pipeline = nullptr;
  std::optional<assets::KindId> kind;
  std::optional<std::uint32_t> material_group;
  bool view_set = false;
  bool rock_set = false;
};

// Whether the slot at `draw` is drawn (see the skip rules above).
[[nodiscard]] bool drawable(const DrawSource& source, std::uint32_t draw, const assets::DrawSlot& slot,
                            std::uint32_t anisotropy);

// Records one drawable slot with `pipeline`.
void record_slot(vk::RenderPass& pass, RecordState& state, const DrawSource& source, std::uint32_t anisotropy,
                 std::uint32_t draw, const assets::DrawSlot& slot, const vk::RenderPipeline& pipeline);

// Records the slots of `list` in order, each with `pipeline_of(slot)`; `list` yields RockEntry
// pairs (draw index, slot).
template <class List, class PipelineOf>
void record_meshes(vk::RenderPass& pass, RecordState& state, const DrawSource& source, std::uint32_t anisotropy,
                   const List& list, PipelineOf pipeline_of) {
  for (const auto& [draw, slot] : list) {
    if (!drawable(source, draw, slot, anisotropy)) continue;
    record_slot(pass, state, source, anisotropy, draw, slot, pipeline_of(slot));
  }
}

}  // namespace vey_render::mesh
