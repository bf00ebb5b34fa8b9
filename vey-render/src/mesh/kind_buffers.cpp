/*
 * Uploads the seven kind tables one after another and hands the buffers back as one set. The first
 * refusal returns at once and drops the buffers already made, so a caller gets either a full set
 * or nothing.
 */
#include "vey-render/src/mesh/kind_buffers.hpp"

#include <vector>

#include "vey-common/src/error/try.hpp"

namespace vey_render::mesh {

namespace {

constexpr std::uint32_t kUsage = vk::BufferUsage::kStorage | vk::BufferUsage::kCopyDst;

// A storage buffer holding the rows, or one zeroed row: the cull kernels bind every table, and an
// empty binding is not allowed.
template <class Row>
std::expected<binding::TrackedBuffer, memory::OutOfBudget> table(const pass::ContextView& context, const char* label,
                                                                 const std::vector<Row>& rows) {
  // The size is one row of this table's own type, so an empty engine table still takes 32 bytes.
  if (rows.empty()) return binding::buffer(context, label, kUsage, memory::Subsystem::Mesh, sizeof(Row));
  return binding::holding(context, label, kUsage, memory::Subsystem::Mesh, std::as_bytes(std::span(rows)));
}

}  // namespace

std::expected<KindBuffers, memory::OutOfBudget> KindBuffers::make(const pass::ContextView& context,
                                                                  const assets::tables::KindTables& tables) {
  // Rows are copied byte for byte, so a reader that steps 64 bytes finds kind row 3 at byte 192; a
  // row type that changes size stops the build here.
  static_assert(sizeof(assets::tables::KindRow) == 64 && sizeof(assets::tables::TierRow) == 8 &&
                sizeof(assets::tables::MountGroupRow) == 16 && sizeof(assets::tables::ModelPose) == 32 &&
                sizeof(assets::tables::MountArc) == 16 && sizeof(assets::tables::EffectKindRow) == 128 &&
                sizeof(assets::tables::EngineRow) == 32);
  auto kinds = VEY_TRY(table(context, kKindRowsLabel, tables.kinds));
  auto tiers = VEY_TRY(table(context, kKindTiersLabel, tables.tiers));
  auto groups = VEY_TRY(table(context, kMountGroupsLabel, tables.groups));
  auto poses = VEY_TRY(table(context, kModelPosesLabel, tables.poses));
  auto arcs = VEY_TRY(table(context, kMountArcsLabel, tables.arcs));
  auto effects = VEY_TRY(table(context, kEffectKindsLabel, tables.effects));
  auto engines = VEY_TRY(table(context, kEnginesLabel, tables.engines));
  // All seven fields have the same type, so a swapped pair would still compile: keep the order of
  // the declarations in KindBuffers.
  return KindBuffers{std::move(kinds), std::move(tiers),   std::move(groups), std::move(poses),
                     std::move(arcs),  std::move(effects), std::move(engines)};
}

}  // namespace vey_render::mesh
