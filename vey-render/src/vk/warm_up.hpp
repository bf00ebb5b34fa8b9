#pragma once
// Warming a driver that compiles a pipeline's code at its first draw rather than at its creation
// (lavapipe JIT-compiles each pipeline's variants when a submission first runs it): one tiny
// draw or dispatch per pipeline on placeholders, so that cost lands where the caller chooses
// instead of inside the first frame that really uses the pipeline.
//
//   vk::WarmUp warm(device);                           // placeholders, made once
//   auto encoder = device.create_command_encoder("warm-up");
//   warm.record(encoder, pipeline, "sky");             // a pass labelled "sky", one draw
//   device.queue().submit(encoder.finish());
//
// Each render pipeline draws one triangle into a 4 × 4 target of its own colour and depth formats
// and sample count; each compute pipeline dispatches one workgroup. Every binding of its layout is
// filled with a placeholder: one zeroed buffer (also every vertex buffer), a 1 × 1 texture (four
// samples where the layout asks for them) and a sampler. The shaders thus run on zeros: what they
// write lands in the placeholders, which nothing else reads.
//
// `sample` makes, beforehand, a texture of each view state and a sampler of each sampler state a
// renderer samples (`SampledView`): lavapipe then compiles the sampling functions of every pipeline
// drawn here for all of them, not only for the placeholders', and its disk cache hands them to
// any other device that makes those views and samplers.
//
// Rules: main thread only, like all recording. The placeholders live as long as the `WarmUp`;
// they are made outside the memory line, which they would barely move (about 70 KiB in all).
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/sampled.hpp"

namespace vey_render::vk {

class WarmUp {
 public:
  explicit WarmUp(const Device& device);

  // A texture (its view made) of each of `views` and a sampler of each of `samplers`, kept as long
  // as the placeholders.
  void sample(std::span<const SampledView> views, std::span<const SamplerDescriptor> samplers);
  // One render pass labelled `label` with one draw of three vertices.
  void record(CommandEncoder& encoder, const RenderPipeline& pipeline, std::string_view label);
  // One compute pass labelled `label` with one dispatch of one workgroup.
  void record(CommandEncoder& encoder, const ComputePipeline& pipeline, std::string_view label);

 private:
  [[nodiscard]] std::vector<BindGroup> groups_for(const std::shared_ptr<internal::PipelineLayoutState>& layout);
  [[nodiscard]] Texture target(TextureFormat format, std::uint32_t samples);

  Device device_;
  Buffer buffer_;
  Texture texture_;
  Texture multisampled_;
  Sampler sampler_;
  std::vector<Texture> sampled_;
  std::vector<Sampler> samplers_;
  std::uint64_t uniform_size_ = 0;
  // Attachments already made, by format and sample count.
  std::vector<std::pair<std::pair<TextureFormat, std::uint32_t>, Texture>> targets_;
};

}  // namespace vey_render::vk
