#pragma once
// The resident part of a kind's mesh on the GPU: the vertices and indices of one tier, which are
// also those of every coarser tier (a mesh file orders them so that each tier draws from a prefix).
//
//   auto buffers = VEY_TRY(upload_mesh(context, mesh, tier));   // tier clamped to the coarsest
//
// Both buffers are made through the memory line under the Mesh account; when the second is
// refused the first is released, and nothing is left counted.
#include <cstdint>
#include <expected>

#include "vey-asset/src/mesh.hpp"
#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/memory/out_of_budget.hpp"

namespace vey_render::assets {

inline constexpr std::string_view kMeshVerticesLabel = "mesh vertices";
inline constexpr std::string_view kMeshIndicesLabel = "mesh indices";

struct MeshBuffers {
  binding::TrackedBuffer vertices;  // vertex and storage usage, 32 bytes a vertex
  binding::TrackedBuffer indices;   // index and storage usage, u32 indices
  std::uint32_t tier = 0;           // the tier they hold, after clamping
};

[[nodiscard]] std::expected<MeshBuffers, memory::OutOfBudget> upload_mesh(const pass::ContextView& context,
                                                                          const vey_asset::mesh::MeshFile& mesh,
                                                                          std::uint32_t tier);

}  // namespace vey_render::assets
