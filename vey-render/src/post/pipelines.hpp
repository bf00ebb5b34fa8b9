#pragma once
// The post pass's six bind group layouts and its six pipelines, all required: the two exposure
// kernels, the three bloom fragments into the bloom format and the tone mapper into the output.
//
//   const Layouts layouts = Layouts::make(device);
//   Pipelines pipelines = Pipelines::queue(layouts, surface_format, jobs);   // six jobs appended
//   if (auto ready = pipelines.ready()) pass.set_pipeline(ready->tonemap);
#include <optional>
#include <string_view>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/src/pass/pass_common.hpp"

namespace vey_render::post {

inline constexpr vk::TextureFormat kBloomFormat = vk::TextureFormat::Rgba16Float;
inline constexpr std::string_view kPostVertex = "post_vertex";

struct Layouts {
  vk::BindGroupLayout exposure_view;  // params, state (read-write), scene light
  vk::BindGroupLayout exposure;       // scene, glare, sampler, histogram
  vk::BindGroupLayout bloom_view;     // params at a dynamic offset, state
  vk::BindGroupLayout bloom;          // source, sampler
  vk::BindGroupLayout tonemap_view;   // params, state, tone tables
  vk::BindGroupLayout tonemap;        // scene, bloom, sampler

  [[nodiscard]] static Layouts make(const vk::Device& device);
};

class Pipelines {
 public:
  struct Ready {
    const vk::ComputePipeline& histogram;
    const vk::ComputePipeline& reduce;
    const vk::RenderPipeline& prefilter;
    const vk::RenderPipeline& down;
    const vk::RenderPipeline& up;
    const vk::RenderPipeline& tonemap;
  };

  // Empty slots, and one required job per pipeline appended to `jobs` in the order of `Ready`.
  [[nodiscard]] static Pipelines queue(const Layouts& layouts, vk::TextureFormat output, pass::Jobs& jobs);
  // All six once every one is built; none before. Never waits.
  [[nodiscard]] std::optional<Ready> ready() const;

 private:
  pipeline::ComputeSlot histogram_, reduce_;
  pipeline::RenderSlot prefilter_, down_, up_, tonemap_;
};

}  // namespace vey_render::post
