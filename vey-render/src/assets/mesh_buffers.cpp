/*
 * Turns a tier number into two GPU buffers. The tier's span gives prefix lengths of the vertex and
 * index arrays, and each prefix goes as bytes to binding::holding, vertices first.
 */
#include "vey-render/src/assets/mesh_buffers.hpp"

#include <span>

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/assets/install_rules.hpp"

namespace vey_render::assets {

std::expected<MeshBuffers, memory::OutOfBudget> upload_mesh(const pass::ContextView& context,
                                                            const vey_asset::mesh::MeshFile& mesh, std::uint32_t tier) {
  namespace usage = vk::BufferUsage;
  // Clamped before it indexes tiers(): with a coarsest tier of 3, a request for 5 uploads tier 3
  // and returns 3.
  const std::uint32_t t = std::min(tier, coarsest_tier(mesh));
  const auto& span = mesh.tiers()[t];
  // first() requires span.vertices to be no larger than the vertex array.
  const auto vertices = std::span(mesh.vertices()).first(span.vertices);
  const auto indices = std::span(mesh.indices()).first(span.indices);
  auto vertex_buffer = VEY_TRY(binding::holding(context, kMeshVerticesLabel, usage::kVertex | usage::kStorage,
                                                memory::Subsystem::Mesh, std::as_bytes(vertices)));
  auto index_buffer = VEY_TRY(binding::holding(context, kMeshIndicesLabel, usage::kIndex | usage::kStorage,
                                               memory::Subsystem::Mesh, std::as_bytes(indices)));
  return MeshBuffers{std::move(vertex_buffer), std::move(index_buffer), t};
}

}  // namespace vey_render::assets
