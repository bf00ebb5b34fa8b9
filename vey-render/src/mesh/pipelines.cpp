/*
 * Turns the few choices that differ between mesh pipelines into a complete pipeline description.
 * pipeline() asks depth_state() for the depth test, colour mask and coverage, then hands them with
 * the vertex layout and colour target to the general builder. Neither function keeps state.
 */
#include "vey-render/src/mesh/pipelines.hpp"

#include "vey-render/src/render_pipeline.hpp"

namespace vey_render::mesh {

namespace vk = vey_render::vk;

namespace {

// Stride of one vertex: 12 bytes of position, 12 of normal and 8 of texture coordinate, matching
// the offsets 0, 12 and 24 below.
constexpr std::uint32_t kVertexBytes = 32;

}  // namespace

DepthState depth_state(DepthMode mode) {
  switch (mode) {
    case DepthMode::DepthOnly:
      return {{vk::TextureFormat::Depth32Float, true, vk::CompareFunction::Greater}, vk::ColorWrite::kNone, true};
    // Only fragments at exactly the stored depth pass, so a DepthOnly draw of the same triangles
    // has to come first; depth is already in place and needs no write.
    case DepthMode::EqualDepth:
      return {{vk::TextureFormat::Depth32Float, false, vk::CompareFunction::Equal}, vk::ColorWrite::kAll, false};
    case DepthMode::Opaque: break;
  }
  return {{vk::TextureFormat::Depth32Float, true, vk::CompareFunction::Greater}, vk::ColorWrite::kAll, true};
}

vk::RenderPipeline pipeline(const pipeline::PipelineContext& context, std::string_view label,
                            std::span<const vk::BindGroupLayout> layouts, std::string_view vertex,
                            std::string_view fragment, vk::CullMode cull, DepthMode depth) {
  const DepthState state = depth_state(depth);
  const render_pipeline::VertexStage vertex_stage{
      std::string(vertex),
      {{kVertexBytes,
        vk::VertexStepMode::Vertex,
        {{vk::VertexFormat::Float32x3, 0, 0}, {vk::VertexFormat::Float32x3, 12, 1}, {vk::VertexFormat::Float32x2, 24, 2}}}}};
  const render_pipeline::FragmentStage fragment_stage{
      std::string(fragment), {{vk::TextureFormat::Rgba16Float, std::nullopt, state.colour_writes}}};
  return render_pipeline::render_pipeline(context, label, layouts, shader::Module::mesh, vertex_stage,
                                          {vk::PrimitiveTopology::TriangleList, cull}, state.depth,
                                          {4, state.alpha_to_coverage}, fragment_stage);
}

}  // namespace vey_render::mesh
