#pragma once
// The two ways every pipeline of the renderer is made, with the settings all pipelines share: the
// pool's shader module, an explicit entry point, no overridable constants, zero-initialised
// workgroup memory (the modules declare it so; the device enables it), and the context's
// pipeline cache.
//
//   compute_pipeline(context, shader::Module::cull, "scan", layouts);
//   render_pipeline(context, "sky", layouts, shader::Module::sky, {"sky_vertex", {}}, {},
//                   depth, {4, false}, FragmentStage{"sky_fragment", {target}});
//
// Nothing here returns an error: what the GPU API rejects becomes a validation error that the
// calling job's error scope catches. Called on "build" workers, inside a job's `build`.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/pipeline/context.hpp"
#include "vey-render/src/shader/module.hpp"

namespace vey_render::render_pipeline {

struct VertexStage {
  std::string entry_point;
  std::vector<vk::VertexBufferLayout> buffers;
};

struct FragmentStage {
  std::string entry_point;
  std::vector<vk::ColorTargetState> targets;
};

struct PrimitiveState {
  vk::PrimitiveTopology topology = vk::PrimitiveTopology::TriangleList;
  vk::CullMode cull_mode = vk::CullMode::None;
};

struct MultisampleState {
  std::uint32_t count = 1;
  bool alpha_to_coverage = false;
};

// A compute pipeline and its layout, both labelled with the entry point's name.
[[nodiscard]] vk::ComputePipeline compute_pipeline(const pipeline::PipelineContext& context,
                                                        shader::Module module, std::string_view entry_point,
                                                        std::span<const vk::BindGroupLayout> layouts);

// A render pipeline and its layout labelled `label`; both stages come from `module`.
[[nodiscard]] vk::RenderPipeline render_pipeline(const pipeline::PipelineContext& context,
                                                      std::string_view label,
                                                      std::span<const vk::BindGroupLayout> layouts,
                                                      shader::Module module, const VertexStage& vertex,
                                                      const PrimitiveState& primitive,
                                                      const std::optional<vk::DepthStencilState>& depth_stencil,
                                                      const MultisampleState& multisample,
                                                      const std::optional<FragmentStage>& fragment);

}  // namespace vey_render::render_pipeline
