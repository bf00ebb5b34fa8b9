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
// filled with a placeholder: a buffer of its own for each buffer binding and vertex buffer, a 1 × 1
// texture (four samples where the layout asks for them) and a sampler. Each draw or dispatch clears
// the buffers it binds first, so the shaders run on zeros: what one writes (a count, an index) is
// read neither by a later warm-up nor, through another binding, by itself. A kernel that loops
// over a count it finds in a buffer would otherwise run as long as whatever number lies there.
//
// `sample` makes, beforehand, a texture of each view state and a sampler of each sampler state a
// renderer samples (`SampledView`): a Mesa older than 25 then compiles the sampling functions of
// every pipeline drawn here for all of them, not only for the placeholders', and its disk cache
// hands them to any other device that makes those views and samplers. Mesa 25 compiles them only
// when a shader samples the pair: `probe` draws that sampling for a pair.
// A pair whose indices or way lie outside what `sample` made is `probe`'s error, not a silent
// skip: it means the renderer's tables disagree with each other, and its sampling goes unwarmed.
//
// Rules: main thread only, like all recording. The placeholders live as long as the `WarmUp`;
// they are made outside the memory line, which they would barely move (64 KiB a buffer binding).
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "vey-common/src/error/describe.hpp"
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/sampled.hpp"

namespace vey_render::vk {

// A pair `probe` cannot draw: its view or its sampler past the ones `sample` made (`views`,
// `samplers`), or a way through a sampler that `SampledWay` does not name.
struct ProbeError {
  std::uint32_t view = 0;
  std::optional<std::uint32_t> sampler;
  std::uint32_t way = 0;  // the `SampledWay`'s value
  std::size_t views = 0;
  std::size_t samplers = 0;
  friend bool operator==(const ProbeError&, const ProbeError&) = default;
};

[[nodiscard]] inline auto describe(const ProbeError& e) {
  using namespace vey_common::error::describing;
  return record("ProbeError", field("view", e.view), field("sampler", e.sampler), field("way", e.way),
                field("views", e.views), field("samplers", e.samplers));
}

class WarmUp {
 public:
  explicit WarmUp(const Device& device);

  // A texture (its view made) of each of `views` and a sampler of each of `samplers`, kept as long
  // as the placeholders.
  void sample(std::span<const SampledView> views, std::span<const SamplerDescriptor> samplers);
  // One draw that reads the view `sample` made of `views[pair.view]` (after `sample`) as the
  // renderer's fragment programs read one: through the sampler made of `samplers[*pair.sampler]`
  // in `pair.way`; by texel and size where the pair has no sampler; by texel and sample for a
  // four-sample view. Mesa 25 makes a sampling function when a shader first samples a pair so,
  // and keeps it in its disk cache for every device. A pair out of range records nothing.
  [[nodiscard]] std::expected<void, ProbeError> probe(CommandEncoder& encoder, const SampledPair& pair);
  // One render pass labelled `label` with one draw of three vertices.
  void record(CommandEncoder& encoder, const RenderPipeline& pipeline, std::string_view label);
  // One compute pass labelled `label` with one dispatch of one workgroup.
  void record(CommandEncoder& encoder, const ComputePipeline& pipeline, std::string_view label);

  // The placeholder buffers the last recorded warm-up bound, in binding order (vertex buffers last).
  [[nodiscard]] std::span<const Buffer> bound_buffers() const { return {buffers_.data(), buffers_used_}; }

 private:
  // The bind groups of `layout`, each buffer binding on a placeholder buffer of its own; the first
  // `buffers_used_` placeholders are those.
  [[nodiscard]] std::vector<BindGroup> groups_for(const std::shared_ptr<internal::PipelineLayoutState>& layout);
  // The placeholder buffer after the ones this warm-up took already.
  [[nodiscard]] Buffer next_buffer();
  // Zeroes the placeholder buffers the warm-up binds, before its pass.
  void clear_used(CommandEncoder& encoder) const;
  [[nodiscard]] Texture target(TextureFormat format, std::uint32_t samples);

  Device device_;
  std::vector<Buffer> buffers_;  // made as a layout first needs them, reused by every warm-up
  std::size_t buffers_used_ = 0;
  // The probe's pipeline of each kind (a way through a sampler, fetched, four samples), made at
  // its first draw.
  enum class ProbeKind : std::uint8_t { LevelZero, LevelVaried, Gradients, Implicit, Fetched, Multisampled };
  // The kinds that bind a sampler beside the view; the others read by texel or by sample alone.
  [[nodiscard]] static constexpr bool through_sampler(ProbeKind kind) {
    return kind != ProbeKind::Fetched && kind != ProbeKind::Multisampled;
  }
  [[nodiscard]] const std::pair<RenderPipeline, BindGroupLayout>& probe_pipeline(ProbeKind kind);

  Texture texture_;
  Texture multisampled_;
  std::array<std::optional<std::pair<RenderPipeline, BindGroupLayout>>, 6> probes_;
  Sampler sampler_;
  std::vector<Texture> sampled_;
  std::vector<Sampler> samplers_;
  std::uint64_t uniform_size_ = 0;
  // Attachments already made, by format and sample count.
  std::vector<std::pair<std::pair<TextureFormat, std::uint32_t>, Texture>> targets_;
};

}  // namespace vey_render::vk
