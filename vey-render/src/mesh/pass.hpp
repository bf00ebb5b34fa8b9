#pragma once
// The mesh pass: the installed model kinds, their resident mesh tiers and the indirect draws of
// every visible instance. FIXME: inert until meshes are drawn: no jobs, no memory, no kinds,
// nothing recorded; it notes its calls.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "protocol/src/asset_name.hpp"
#include "vey-render/src/quality/quality.hpp"
#include "vey-render/src/readback/demand.hpp"
#include "vey-render/src/renderer/pass_common.hpp"
#include "vey-render/src/renderer/targets.hpp"
#include "vey-render/src/scene/handle.hpp"

namespace vey_render::assets::tables {
struct KindTables;
}

namespace vey_render::mesh {

// A view's bind group over its "view" buffer and the targets.
struct MeshView {};

class MeshPass {
 public:
  [[nodiscard]] static renderer::Made<MeshPass> make(const gpu::ContextView& context, renderer::Jobs& jobs);

  // A residency demand read back from the cull pass.
  void take_demand(readback::Demand demand);
  // Moves the kinds' resident tiers for the Residency level.
  [[nodiscard]] renderer::Done prepare(const gpu::ContextView& context, quality::Level residency);
  // The most rows the "visible" table may have.
  [[nodiscard]] std::uint64_t row_limit() const;
  // Grows the "visible" table to `rows` exactly; true when it was re-created.
  [[nodiscard]] renderer::Made<bool> grow_visible(const gpu::ContextView& context, std::uint64_t rows);
  // Makes the bind groups over the tables anew.
  [[nodiscard]] renderer::Done bind(const gpu::ContextView& context);
  [[nodiscard]] renderer::Made<MeshView> open_view(const gpu::ContextView& context, const gpu::vk::Buffer& view,
                                                   const renderer::Targets& targets);

  // The kind installed under `name`, if any.
  [[nodiscard]] std::optional<scene::KindId> kind_named(const vey_protocol::AssetName& name) const;
  // Per installed kind, the visible rows one instance fills (its mounted parts included).
  [[nodiscard]] std::span<const std::uint64_t> kind_entries() const { return {}; }

  // The installed kinds' tables (the fallback kind alone while none is installed).
  [[nodiscard]] const assets::tables::KindTables& kind_tables() const { return *kind_tables_; }

  [[nodiscard]] const renderer::CallLog& log() const { return log_; }

 private:
  renderer::CallLog log_;
  std::shared_ptr<const assets::tables::KindTables> kind_tables_;
};

}  // namespace vey_render::mesh
