/*
 * Opens the mirror's GPU tables in a fixed order, then its read-back ring, and constructs the
 * mirror only once all of them exist. From then on, draining the ring moves finished volley sums
 * into the mirror's own store.
 */
#include "vey-render/src/scene/mirror.hpp"

#include <array>

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/vk/limits.hpp"
#include "vey-render/src/scene/descriptors.hpp"

namespace vey_render::scene {

std::expected<Mirror, memory::OutOfBudget> Mirror::open(const pass::ContextView& context) {
  // The order is a contract: the header's accessors index by position, so part bases must stay at
  // 0, volley sums at 7 and round latches at 10. Mirror params follow at 11.
  constexpr std::array kOneRow{scene::kPartBases,   scene::kPartTargets, scene::kPartTable,  scene::kAimParams,
                               scene::kMissileTable, scene::kChainTable,  scene::kMemberTable, scene::kVolleySums,
                               scene::kBlastList,   scene::kFiringTable, scene::kRoundLatches};
  std::vector<gpu_tables::Table> tables;
  tables.reserve(kOneRow.size() + 1);
  for (const gpu_tables::TableDescriptor& descriptor : kOneRow) {
    tables.push_back(VEY_TRY(gpu_tables::shared_buffer(context, descriptor, 1)));
  }
  const std::uint64_t alignment =
      context.device.limits()[vk::Limit::min_uniform_buffer_offset_alignment];
  // All nine slots form a single row, so the row size is the whole buffer's and depends on the
  // device. At an alignment of 256 each 32-byte slot takes 256 bytes, 2304 in all; at 64 the total
  // is 576.
  const gpu_tables::TableDescriptor params{scene::kMirrorParams.label, scene::mirror_params_bytes(alignment),
                                     scene::kMirrorParams.usage};
  tables.push_back(VEY_TRY(gpu_tables::shared_buffer(context, params, 1)));
  auto ring = VEY_TRY(readback::Readbacks<readback::VolleyMeta>::make(context, readback::kVolleyLabel,
                                                                       memory::Subsystem::Mesh,
                                                                       readback::kVolleyFirstSize));
  return Mirror(std::move(tables), std::move(ring));
}

void Mirror::read_volleys() { volleys_ring_.drain(volleys_); }

void Mirror::apply(const scene::SceneChange&, const scene::SceneRows&) {}

std::expected<void, memory::OutOfBudget> Mirror::grow(const pass::ContextView&) { return {}; }

std::expected<void, memory::OutOfBudget> Mirror::sync_firings(const pass::ContextView&, std::uint32_t) { return {}; }

std::expected<void, memory::OutOfBudget> Mirror::sync_parts(const pass::ContextView&, const scene::SceneRows&,
                                                            std::span<const std::uint32_t>,
                                                            std::span<const std::uint32_t>) {
  return {};
}

}  // namespace vey_render::scene
