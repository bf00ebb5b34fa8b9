#include "vey-render/src/mesh/pass.hpp"

#include "vey-render/src/assets/tables.hpp"

namespace vey_render::mesh {

renderer::Made<MeshPass> MeshPass::make(const gpu::ContextView&, renderer::Jobs&) {
  MeshPass pass;
  pass.kind_tables_ = std::make_shared<const assets::tables::KindTables>(assets::tables::kind_tables({}));
  pass.log_.note("make");
  return pass;
}

void MeshPass::take_demand(readback::Demand demand) { log_.note("take_demand", demand.stamp); }

renderer::Done MeshPass::prepare(const gpu::ContextView&, quality::Level residency) {
  log_.note("prepare", residency.value);
  return {};
}

std::uint64_t MeshPass::row_limit() const { return 0; }

renderer::Made<bool> MeshPass::grow_visible(const gpu::ContextView&, std::uint64_t rows) {
  log_.note("grow_visible", rows);
  return false;
}

renderer::Done MeshPass::bind(const gpu::ContextView&) {
  log_.note("bind");
  return {};
}

renderer::Made<MeshView> MeshPass::open_view(const gpu::ContextView&, const gpu::vk::Buffer&,
                                             const renderer::Targets&) {
  log_.note("open_view");
  return MeshView{};
}

std::optional<scene::KindId> MeshPass::kind_named(const vey_protocol::AssetName&) const { return std::nullopt; }

}  // namespace vey_render::mesh
