#include "vey-render/src/cull/inputs.hpp"

#include "vey-render/src/scene/scene.hpp"

namespace vey_render::cull {

MeshTables mesh_tables(const mesh::MeshPass& mesh) {
  const auto& tables = mesh.kind_tables();
  const auto& buffers = mesh.kind_buffers();
  return MeshTables{buffers.kinds.get(),
                    buffers.tiers.get(),
                    buffers.groups.get(),
                    buffers.poses.get(),
                    buffers.arcs.get(),
                    mesh.draws(),
                    mesh.visible(),
                    tables.kinds.size(),
                    tables.tiers.size(),
                    mesh.draws().size() / sizeof(vey_shader_common::MeshDraw),
                    tables.fallback,
                    mesh.assets().install_number()};
}

std::optional<SceneTables> scene_tables(const scene::SceneHandle& handle) {
  const scene::Scene* scene = handle.scene();
  if (!scene) return std::nullopt;
  // The mirror's tables in the order it makes them: part bases, part targets, part table, aim
  // params, missile table, chain table, …
  const auto mirror = scene->mirror().tables();
  return SceneTables{scene->ship_table().get(),
                     scene->placed_table().get(),
                     mirror[4].get(),
                     mirror[5].get(),
                     mirror[3].get(),
                     mirror[0].get(),
                     mirror[1].get(),
                     mirror[2].get(),
                     handle.ship_rows,
                     handle.placed_rows,
                     handle.missile_rows,
                     scene->mirror().part_count()};
}

}  // namespace vey_render::cull
