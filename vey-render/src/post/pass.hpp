#pragma once
// The post-processing pass: the bloom chain, the exposure histogram with its adaptation, and tone
// mapping of the "resolved" target into the output, per view.
//
//   auto post = VEY_TRY(PostPass::make(context, targets, jobs));          // six required jobs
//   auto view = VEY_TRY(post.open_view(context, scene_light));
//   … each frame, after the view's scene is resolved:
//   post.record_at(queue, view, encoder, {surface, origin, size, viewport, tuning, timing}, now);
//
// | resource             | bytes                    | account | made by     |
// |----------------------|--------------------------|---------|-------------|
// | "exposure histogram" | 1024                     | Post    | make        |
// | "bloom"              | half the target, mipped  | Post    | make, bind  |
// | "post params"        | 13 × stride              | Post    | open_view   |
// | "exposure state"     | 8                        | Post    | open_view   |
//
// Refusals by the memory line are `OutOfBudget` {Post, bytes}; a refused `bind` keeps the old chain
// in service. Until all six pipelines are built nothing is recorded, the view's exposure clock
// included. Main thread only.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/post/bloom.hpp"
#include "vey-render/src/post/chain.hpp"
#include "vey-render/src/post/params.hpp"
#include "vey-render/src/post/pipelines.hpp"
#include "vey-render/src/pass/pass_common.hpp"
#include "vey-render/src/pass/targets.hpp"
#include "vey-render/src/timing/view_timing.hpp"

namespace vey_render::post {

inline constexpr std::uint32_t kParamSlots = 13;  // exposure, tone map, then one per chain pass
inline constexpr std::uint64_t kParamRecordBytes = 176;  // the largest record, the exposure's
inline constexpr std::uint64_t kHistogramBytes = 256 * 4;
inline constexpr std::uint64_t kStateBytes = sizeof(ExposureState);
inline constexpr std::uint64_t kToneTableBytes = sizeof(vey_shader_common::kToneTables);
inline constexpr const char* kHistogramLabel = "exposure histogram";
inline constexpr const char* kToneTableLabel = "tone tables";
inline constexpr const char* kParamsLabel = "post params";
inline constexpr const char* kStateLabel = "exposure state";
inline constexpr const char* kSamplerLabel = "post";

[[nodiscard]] vk::SamplerDescriptor sampler_descriptor();
inline constexpr std::string_view kBloomGroup = "Bloom";
inline constexpr std::string_view kExposureGroup = "Exposure";
inline constexpr std::string_view kTonemapGroup = "Tonemap";
inline constexpr std::string_view kExposureLabel = "exposure";
inline constexpr std::string_view kTonemapLabel = "tonemap";
inline constexpr std::uint32_t kBloomStartSlot = 18;
inline constexpr std::uint32_t kBloomEndSlot = 19;
inline constexpr std::uint32_t kExposureStartSlot = 20;
inline constexpr std::uint32_t kExposureEndSlot = 21;
inline constexpr std::uint32_t kTonemapStartSlot = 22;
inline constexpr std::uint32_t kTonemapEndSlot = 23;
inline constexpr std::uint32_t kHistogramGroupSide = 16;  // the histogram kernel's workgroup

// When a view's post-processing last ran.
struct ExposureClock {
  using Clock = std::chrono::steady_clock;

  // The frame time of a record at `now`, in seconds: 0 on the first record (which starts the
  // exposure at the floor), else the time since the previous one. Stores `now`.
  [[nodiscard]] float frame_time_at(Clock::time_point now);
  [[nodiscard]] bool started() const { return last_record.has_value(); }

  std::optional<Clock::time_point> last_record;
};

// A view's records, its exposure state and its groups over them.
struct PostView {
  binding::TrackedBuffer params;  // kParamSlots records at the pass's stride
  binding::TrackedBuffer state;   // ExposureState
  vk::BindGroup exposure_view;
  vk::BindGroup bloom_view;
  vk::BindGroup tonemap_view;
  ExposureClock clock;
};

// Where one view's picture goes and how it looks.
struct PostTarget {
  const vk::Texture& output;  // of the surface's format
  pass::Point output_origin;
  pass::Extent output_size;
  pass::Viewport view;  // in the scene target
  PostTuning tuning;
  timing::ViewTiming* timing = nullptr;  // none: no timestamps
};

class PostPass {
 public:
  // The histogram, the tone mapper's tables, the layouts, the six jobs, the sampler and the chain
  // for `targets`.
  [[nodiscard]] static pass::Made<PostPass> make(const pass::ContextView& context, const pass::Targets& targets,
                                                     pass::Jobs& jobs);
  // Binds the "resolved" target of `targets` with a chain for its size; on refusal the previous
  // binding and chain stay in use.
  [[nodiscard]] pass::Done bind(const pass::ContextView& context, const pass::Targets& targets);
  // `scene_light` is the sky's 176-byte light record of the view.
  [[nodiscard]] pass::Made<PostView> open_view(const pass::ContextView& context, const vk::Buffer& scene_light);

  // Whether all six pipelines are built.
  [[nodiscard]] bool ready() const { return pipelines_.ready().has_value(); }
  // Records the view's bloom, exposure and tone mapping, writing its records through `queue`;
  // nothing while a pipeline is missing or the view is empty.
  void record_at(const vk::Queue& queue, PostView& view, vk::CommandEncoder& encoder,
                 const PostTarget& target, ExposureClock::Clock::time_point now);

  [[nodiscard]] const pass::CallLog& log() const { return log_; }
  // The target size and RenderScale level of the last binding.
  [[nodiscard]] pass::Size bound_size() const { return bound_size_; }
  [[nodiscard]] std::uint32_t level() const { return level_; }
  [[nodiscard]] const Chain& chain() const { return images_.chain; }
  [[nodiscard]] const ChainImages& images() const { return images_; }
  [[nodiscard]] const vk::Buffer& histogram() const { return histogram_.get(); }
  [[nodiscard]] std::uint64_t stride() const { return stride_; }
  [[nodiscard]] bool encodes_srgb() const { return encode_srgb_; }

 private:
  PostPass(binding::TrackedBuffer histogram, binding::TrackedBuffer tone_tables, Layouts layouts, Pipelines pipelines,
           vk::Sampler sampler, ChainImages images, std::uint64_t stride, bool encode_srgb);

  pass::CallLog log_;
  binding::TrackedBuffer histogram_;
  binding::TrackedBuffer tone_tables_;  // kToneTables, written with the first view's first record
  bool tone_tables_written_ = false;
  Layouts layouts_;
  Pipelines pipelines_;
  vk::Sampler sampler_;
  ChainImages images_;
  std::uint64_t stride_;
  bool encode_srgb_;
  pass::Size bound_size_;
  std::uint32_t level_ = 0;
};

// Whether the output takes its values as they are, so that the tone mapper must code them as sRGB.
[[nodiscard]] bool needs_srgb_encoding(vk::TextureFormat output);

}  // namespace vey_render::post
