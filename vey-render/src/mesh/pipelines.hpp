#pragma once
// The six render pipelines of the mesh pass and the three depth modes they draw with. All: module
// "mesh", triangle lists, counter-clockwise front faces, the 32-byte mesh vertex (position,
// normal, texture coordinate), 32-bit float depth (reversed: nearer is greater), four samples,
// one Rgba16Float colour target without blending.
//
// | label                | vertex      | fragment            | groups               | cull  | depth      |
// |----------------------|-------------|---------------------|----------------------|-------|------------|
// | "mesh"               | mesh_vertex | mesh_fragment       | view, mesh, mat.     | back  | Opaque     |
// | "mesh double-sided"  | mesh_vertex | mesh_fragment       | view, mesh, mat.     | none  | Opaque     |
// | "mesh rock depth"    | mesh_vertex | rock_depth_fragment | view, mesh, mat., rock | back | DepthOnly |
// | "mesh rock"          | mesh_vertex | rock_fragment       | view, mesh, mat., rock | back | EqualDepth |
// | "mesh cap"           | cap_vertex  | mesh_cap_fragment   | view, mesh, mat.     | front | Opaque     |
// | "mesh rock cap"      | cap_vertex  | rock_cap_fragment   | view, mesh, mat., rock | front | Opaque    |
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/pipeline/context.hpp"

namespace vey_render::mesh {

// | mode       | depth write | compare | colour writes | alpha to coverage |
// | Opaque     | on          | greater | all           | on                |
// | DepthOnly  | on          | greater | none          | on                |
// | EqualDepth | off         | equal   | all           | off               |
enum class DepthMode : std::uint8_t { Opaque, DepthOnly, EqualDepth };

// The pipelines in table order; also their index in the pass's slots.
enum class PipelineId : std::uint8_t { Mesh, MeshDoubleSided, RockDepth, Rock, Cap, RockCap };
inline constexpr std::size_t kPipelineCount = 6;

struct PipelineSpec {
  std::string_view label;
  std::string_view vertex;
  std::string_view fragment;
  bool rock;  // a fourth group: the rock material
  vk::CullMode cull;
  DepthMode depth;
};

inline constexpr std::array<PipelineSpec, kPipelineCount> kPipelines{{
    {"mesh", "mesh_vertex", "mesh_fragment", false, vk::CullMode::Back, DepthMode::Opaque},
    {"mesh double-sided", "mesh_vertex", "mesh_fragment", false, vk::CullMode::None, DepthMode::Opaque},
    {"mesh rock depth", "mesh_vertex", "rock_depth_fragment", true, vk::CullMode::Back, DepthMode::DepthOnly},
    {"mesh rock", "mesh_vertex", "rock_fragment", true, vk::CullMode::Back, DepthMode::EqualDepth},
    {"mesh cap", "cap_vertex", "mesh_cap_fragment", false, vk::CullMode::Front, DepthMode::Opaque},
    {"mesh rock cap", "cap_vertex", "rock_cap_fragment", true, vk::CullMode::Front, DepthMode::Opaque},
}};

[[nodiscard]] constexpr const PipelineSpec& spec(PipelineId id) { return kPipelines[static_cast<std::size_t>(id)]; }

// The depth test, colour writes and coverage of a mode.
struct DepthState {
  vk::DepthStencilState depth;
  std::uint32_t colour_writes;  // vk::ColorWrite bits
  bool alpha_to_coverage;
};
[[nodiscard]] DepthState depth_state(DepthMode mode);

// One pipeline with the fixed state above; run by a pipeline job on a "build" worker.
[[nodiscard]] vk::RenderPipeline pipeline(const pipeline::PipelineContext& context, std::string_view label,
                                               std::span<const vk::BindGroupLayout> layouts,
                                               std::string_view vertex, std::string_view fragment,
                                               vk::CullMode cull, DepthMode depth);

}  // namespace vey_render::mesh
