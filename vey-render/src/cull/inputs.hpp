#pragma once
// The cull pass's views of the mesh pass and of a scene, as the frame hands them to it.
//
//   const MeshTables mesh = mesh_tables(renderer.mesh());
//   if (auto scene = scene_tables(handle)) pass.record(…, mesh, *scene, …);
#include <optional>

#include "vey-render/src/cull/pass.hpp"
#include "vey-render/src/mesh/pass.hpp"

namespace vey_render::cull {

// The mesh pass's kind buffers, draw records and visible rows with their row counts, its
// installed kinds and their install number.
[[nodiscard]] MeshTables mesh_tables(const mesh::MeshPass& mesh);

// A scene's row and part tables with the row counts its handle gives; none for a handle without
// a scene.
[[nodiscard]] std::optional<SceneTables> scene_tables(const scene::SceneHandle& handle);

}  // namespace vey_render::cull
