#pragma once
// The post pass's six bind group layouts and its six pipelines, all required: the two exposure
// kernels, the three bloom fragments into the bloom format and the tone mapper into the output.
//
//   const Layouts layouts = Layouts::make(device);
//   Pipelines pipelines = Pipelines::queue(layouts, surface_format, jobs);   // six jobs appended
//   if (auto ready = pipelines.ready()) pass.set_pipeline(ready->tonemap);
#include <optional>
#include <string_view>

#include "vey-render/src/gpu/vk/device.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/src/renderer/pass_common.hpp"

namespace vey_render::post {

inline constexpr gpu::vk::TextureFormat kBloomFormat = gpu::vk::TextureFormat::Rgba16Float;
inline constexpr std::string_view kPostVertex = "post_vertex";

struct Layouts {
  gpu::vk::BindGroupLayout exposure_view;  // params, state (read-write), scene light
  gpu::vk::BindGroupLayout exposure;       // scene, glare, sampler, histogram
  gpu::vk::BindGroupLayout bloom_view;     // params at a dynamic offset, state
  gpu::vk::BindGroupLayout bloom;          // source, sampler
  gpu::vk::BindGroupLayout tonemap_view;   // params, state
  gpu::vk::BindGroupLayout tonemap;        // scene, bloom, sampler

  [[nodiscard]] static Layouts make(const gpu::vk::Device& device);
};

class Pipelines {
 public:
  struct Ready {
    const gpu::vk::ComputePipeline& histogram;
    const gpu::vk::ComputePipeline& reduce;
    const gpu::vk::RenderPipeline& prefilter;
    const gpu::vk::RenderPipeline& down;
    const gpu::vk::RenderPipeline& up;
    const gpu::vk::RenderPipeline& tonemap;
  };

  // Empty slots, and one required job per pipeline appended to `jobs` in the order of `Ready`.
  [[nodiscard]] static Pipelines queue(const Layouts& layouts, gpu::vk::TextureFormat output, renderer::Jobs& jobs);
  // All six once every one is built; none before. Never waits.
  [[nodiscard]] std::optional<Ready> ready() const;

 private:
  pipeline::ComputeSlot histogram_, reduce_;
  pipeline::RenderSlot prefilter_, down_, up_, tonemap_;
};

}  // namespace vey_render::post
