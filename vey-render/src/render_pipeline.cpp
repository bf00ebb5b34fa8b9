/*
 * Turns the caller's shader module, entry points, layouts and fixed states into a descriptor and
 * has the device create the pipeline from it. Both functions keep no state of their own; the
 * device, the modules and the optional cache all come from the context.
 */
#include "vey-render/src/render_pipeline.hpp"

namespace vey_render::render_pipeline {

vk::ComputePipeline compute_pipeline(const pipeline::PipelineContext& context, shader::Module module,
                                          std::string_view entry_point,
                                          std::span<const vk::BindGroupLayout> layouts) {
  vk::ComputePipelineDescriptor descriptor;
  descriptor.label = std::string(entry_point);
  // The bind group layouts are taken in span order, so a layout's position is the group index the
  // shader must use.
  descriptor.layout = context.device.create_pipeline_layout(entry_point, layouts);
  descriptor.module = context.module(module);
  descriptor.entry_point = std::string(entry_point);
  // The cache is optional; without one the descriptor's field keeps its default and the pipeline
  // is created all the same.
  if (context.cache) descriptor.cache = *context.cache;
  return context.device.create_compute_pipeline(descriptor);
}

vk::RenderPipeline render_pipeline(const pipeline::PipelineContext& context, std::string_view label,
                                        std::span<const vk::BindGroupLayout> layouts, shader::Module module,
                                        const VertexStage& vertex, const PrimitiveState& primitive,
                                        const std::optional<vk::DepthStencilState>& depth_stencil,
                                        const MultisampleState& multisample,
                                        const std::optional<FragmentStage>& fragment) {
  vk::RenderPipelineDescriptor descriptor;
  descriptor.label = std::string(label);
  descriptor.layout = context.device.create_pipeline_layout(label, layouts);
  // One module serves both stages, so the vertex and fragment entry points must be in the same
  // shader module.
  const vk::ShaderModule shader_module = context.module(module);
  descriptor.vertex_module = shader_module;
  descriptor.vertex_entry = vertex.entry_point;
  descriptor.buffers = vertex.buffers;
  // Without a fragment stage the module, entry and colour targets keep their defaults, which is
  // how a pipeline that writes depth alone is made.
  if (fragment) {
    descriptor.fragment_module = shader_module;
    descriptor.fragment_entry = fragment->entry_point;
    descriptor.targets = fragment->targets;
  }
  descriptor.topology = primitive.topology;
  descriptor.cull_mode = primitive.cull_mode;
  descriptor.depth_stencil = depth_stencil;
  descriptor.sample_count = multisample.count;
  descriptor.alpha_to_coverage = multisample.alpha_to_coverage;
  if (context.cache) descriptor.cache = *context.cache;
  return context.device.create_render_pipeline(descriptor);
}

}  // namespace vey_render::render_pipeline
