/*
 * Gathers the buffers and row counts that the cull reads, from the mesh pass and from a scene
 * handle. The results refer to the buffers, so they must be used while the mesh pass and the scene
 * still hold them.
 */
#include "vey-render/src/cull/inputs.hpp"

#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/scene/scene.hpp"

namespace vey_render::cull {

MeshTables mesh_tables(const mesh::MeshPass& mesh) {
  const auto& tables = mesh.kind_tables();
  const auto& buffers = mesh.kind_buffers();
  // The draw record count comes from the buffer's byte size. The fallback row follows the
  // installed kinds, so its index is also their number: with 10 installed kinds it is 10.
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
  const auto& mirror = scene->part<missiles::Mirror>();
  // Initializers follow the field order of SceneTables; two swapped buffers would still compile.
  return SceneTables{scene->ship_table().get(),
                     scene->placed_table().get(),
                     mirror.missile_table().get(),
                     mirror.chain_table().get(),
                     mirror.aim_params().get(),
                     mirror.part_bases().get(),
                     mirror.part_targets().get(),
                     mirror.part_table().get(),
                     handle.ship_rows,
                     handle.placed_rows,
                     handle.missile_rows,
                     mirror.part_count()};
}

}  // namespace vey_render::cull
