#pragma once
// The post-processing pass: exposure, bloom and tone mapping of the "resolved" target into the
// output. FIXME: the GPU half is not built yet: no histogram, layouts, pipelines, sampler or bloom
// texture, so `record_at` always finds its pipelines missing and records nothing. The chain's
// shape, the records the programs read and the view's exposure clock are built (chain.hpp,
// params.hpp).
#include <chrono>
#include <optional>

#include "vey-render/src/post/chain.hpp"
#include "vey-render/src/post/params.hpp"
#include "vey-render/src/renderer/pass_common.hpp"
#include "vey-render/src/renderer/targets.hpp"

namespace vey_render::post {

inline constexpr std::uint32_t kParamSlots = 13;  // exposure, tone map, then one per chain pass
inline constexpr std::string_view kBloomGroup = "Bloom";
inline constexpr std::string_view kExposureGroup = "Exposure";
inline constexpr std::string_view kTonemapGroup = "Tonemap";

// A view's exposure and bloom state.
struct PostView {
  using Clock = std::chrono::steady_clock;

  // The frame time of a record at `now`, in seconds: 0 on the first record (which starts the
  // exposure at the floor), else the time since the previous one. Stores `now`.
  [[nodiscard]] float frame_time_at(Clock::time_point now);
  [[nodiscard]] bool started() const { return last_record.has_value(); }

  std::optional<Clock::time_point> last_record;
};

class PostPass {
 public:
  [[nodiscard]] static renderer::Made<PostPass> make(const gpu::ContextView& context, const renderer::Targets& targets,
                                                     renderer::Jobs& jobs);
  // Binds the "resolved" target of `targets` and replans the chain; on refusal the previous
  // binding and chain stay in use.
  [[nodiscard]] renderer::Done bind(const gpu::ContextView& context, const renderer::Targets& targets);
  [[nodiscard]] renderer::Made<PostView> open_view(const gpu::ContextView& context);

  // Whether all six pipelines are built; until then nothing of the post-processing is recorded.
  [[nodiscard]] bool ready() const;
  // Records the view's post-processing; nothing, the view's exposure clock included, while the
  // pipelines are missing.
  void record_at(PostView& view, PostView::Clock::time_point now);

  [[nodiscard]] const renderer::CallLog& log() const { return log_; }
  // The target size and RenderScale level of the last binding.
  [[nodiscard]] renderer::Size bound_size() const { return bound_size_; }
  [[nodiscard]] std::uint32_t level() const { return level_; }
  [[nodiscard]] const Chain& chain() const { return chain_; }

 private:
  renderer::CallLog log_;
  renderer::Size bound_size_;
  std::uint32_t level_ = 0;
  Chain chain_ = Chain::plan({});
};

}  // namespace vey_render::post
