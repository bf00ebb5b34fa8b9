#pragma once
// The smoke sprite pass: the trail pool of a scene turned into lit, flipbook-animated puffs, thin
// ones drawn at full resolution and wide ones at half resolution, composited back with a
// depth-aware upsampling.
//
//   auto sprites = VEY_TRY(SpritesPass::make(context, jobs));   // 7 kernel and 4 draw jobs, the lists
//   auto view = VEY_TRY(sprites.open_view(context, uniforms));
//   sprites.prepare(context, requests);          // grows the lists; a refusal is logged once
//   sprites.record(encoder, frame);              // "Smoke": the compute pass "smoke"
//   sprites.record_half(encoder, half);          // "smoke half depth" and "smoke wide"
//   sprites.draw_soft(soft_pass, soft);          // thin puffs and the composite, in the caller's pass
//
// Nothing is recorded without a flipbook, before all eleven pipelines are built, or while the
// scene has no live trail ring. Per frame and view the order is prepare → the trail pass →
// record → record_half → draw_soft.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "vey-asset/src/smoke.hpp"
#include "vey-render/src/kernels/kernels.hpp"
#include "vey-render/src/pass/pass_common.hpp"
#include "vey-render/src/pass/request.hpp"
#include "vey-render/src/pass/targets.hpp"
#include "vey-render/src/quality/quality.hpp"
#include "vey-render/src/smoke/sprites/flipbook.hpp"
#include "vey-render/src/smoke/sprites/kernel.hpp"
#include "vey-render/src/smoke/sprites/layouts.hpp"
#include "vey-render/src/smoke/sprites/lists.hpp"
#include "vey-render/src/timing/view_timing.hpp"

namespace vey_render::smoke::sprites {

inline constexpr std::string_view kGrowthRefused = "the memory line refused the sprite lists' growth: the lists hold their size";
inline constexpr std::string_view kComputeLabel = "smoke";
inline constexpr std::string_view kHalfDepthLabel = "smoke half depth";
inline constexpr std::string_view kWideLabel = "smoke wide";
inline constexpr std::string_view kThinGroup = "Soft/thin_puffs";
inline constexpr std::string_view kCompositeGroup = "Soft/half_composite";
// The view's stage slots: the compute pass, then the half-resolution passes.
inline constexpr std::uint32_t kSmokeStartSlot = 10;
inline constexpr std::uint32_t kSmokeEndSlot = 11;
inline constexpr std::uint32_t kHalfStartSlot = 28;
inline constexpr std::uint32_t kHalfEndSlot = 29;

// A view's sprite state: its "sprite params" and the group 0 every smoke program binds.
struct SpritesView {
  binding::TrackedBuffer params;
  vk::BindGroup uniforms;
};

// The view's uniform buffers that group 0 binds beside the sprite params.
struct ViewUniforms {
  const vk::Buffer& view;          // 192 bytes
  const vk::Buffer& light_params;  // 176
  const vk::Buffer& scene_light;   // 176
  const vk::Buffer& sky_params;    // 48
  const vk::Buffer& cull_params;   // 144
};

// The trail pool of the scene as the sprites read it.
struct RingSource {
  const vk::Buffer& rings;   // 80-byte rings
  const vk::Buffer& joints;  // 32 joints of 32 bytes a ring
  std::uint32_t live = 0;    // the pool's size at its last recording
};

// What `record` works from for one view.
struct SpritesFrame {
  const vk::Queue& queue;
  const vk::Device& device;
  const SpritesView& view;
  std::optional<RingSource> rings;  // none while the scene has no trail pool
  std::uint32_t held_missiles = 0;
  quality::Level detail{};
  const std::array<std::uint32_t, 32>& block;  // the smoke block of the view's tuning
  const vk::Buffer& poses;                     // the frame's cull poses
  const vk::Buffer& missiles;                  // the scene's missile table
  const vk::Buffer& chains;                    // and its chain table
  const vk::Buffer& kinds;                     // the kind table
  const vk::Buffer& light_counts;              // the view's light lists
  const vk::Buffer& lights;
  const vk::Buffer& light_masks;
  timing::ViewTiming* timing = nullptr;
};

// What `record_half` and `draw_soft` draw one view with.
struct SpritesDraw {
  const vk::Device& device;
  const SpritesView& view;
  std::uint32_t live_rings = 0;
  const pass::Targets& targets;
  pass::Extent size;  // the view's size in target pixels
  timing::ViewTiming* timing = nullptr;
};

class SpritesPass {
 public:
  [[nodiscard]] static pass::Made<SpritesPass> make(const pass::ContextView& context, pass::Jobs& jobs);
  // "sprite params" and the view's "sprite uniforms" over `uniforms`.
  [[nodiscard]] pass::Made<SpritesView> open_view(const pass::ContextView& context, const ViewUniforms& uniforms);
  // Grows the lists for the largest live ring count among the requests' scenes. A refusal keeps
  // the lists' size and is logged once, the first time.
  void prepare(const pass::ContextView& context, std::span<const pass::ViewRequest> requests);
  // As `prepare`, for a count already known.
  void prepare_rings(const pass::ContextView& context, std::uint32_t rings);

  // Writes the view's sprite params and records the compute pass "smoke"; false, recording
  // nothing, without a flipbook, before every pipeline is built or without a live ring.
  bool record(vk::CommandEncoder& encoder, const SpritesFrame& frame) const;
  // The render passes "smoke half depth" and "smoke wide"; false as `record`.
  bool record_half(vk::CommandEncoder& encoder, const SpritesDraw& draw) const;
  // The thin puffs and the half-resolution composite into the caller's open full-resolution pass;
  // false as `record`.
  bool draw_soft(vk::RenderPass& pass, const SpritesDraw& draw) const;

  // Replaces the flipbook whole with one made from `smoke`. On the memory line's refusal the
  // previous flipbook, if any, stays and nothing of the new one is kept.
  [[nodiscard]] pass::Done set_flipbook(const pass::ContextView& context, const vey_asset::smoke::SmokeFile& smoke);

  // True when a view whose scene has `live_rings` live rings gets smoke: a flipbook is set, every
  // pipeline is built and the count is above 0.
  [[nodiscard]] bool drawable(std::uint32_t live_rings) const {
    return flipbook_.has_value() && live_rings > 0 && ready();
  }
  // True once all seven kernels and four draws are built.
  [[nodiscard]] bool ready() const { return kernels_.ready().has_value() && layouts::ready(draws_); }
  // Empty until the smoke is installed.
  [[nodiscard]] const std::optional<Flipbook>& flipbook() const { return flipbook_; }
  // Group 2 of the sprite draws: frame table, density, normal, the atlas sampler.
  [[nodiscard]] const vk::BindGroupLayout& flipbook_layout() const { return layouts_.flipbook; }
  [[nodiscard]] const layouts::Layouts& layouts() const { return layouts_; }
  [[nodiscard]] const lists::Lists& lists() const { return lists_; }
  [[nodiscard]] const kernels::Kernels<layouts::Kernel>& kernels() const { return kernels_; }
  [[nodiscard]] std::uint32_t key_capacity() const { return key_capacity_; }
  [[nodiscard]] bool warned() const { return warned_; }
  [[nodiscard]] const pass::CallLog& log() const { return log_; }

 private:
  SpritesPass(layouts::Layouts layouts, kernels::Kernels<layouts::Kernel> kernels, layouts::DrawSlots draws,
              vk::Sampler sampler, std::uint32_t key_capacity, lists::Lists lists)
      : layouts_(std::move(layouts)), kernels_(std::move(kernels)), draws_(std::move(draws)),
        sampler_(std::move(sampler)), key_capacity_(key_capacity), lists_(std::move(lists)) {}

  // The records group of the draws, with `depth` (full or half resolution) at binding 4.
  [[nodiscard]] vk::BindGroup records_group(const vk::Device& device, const vk::Texture& depth) const;

  std::optional<Flipbook> flipbook_;
  layouts::Layouts layouts_;
  kernels::Kernels<layouts::Kernel> kernels_;
  layouts::DrawSlots draws_;
  vk::Sampler sampler_;
  std::uint32_t key_capacity_ = 0;
  lists::Lists lists_;
  bool warned_ = false;
  pass::CallLog log_;
};

}  // namespace vey_render::smoke::sprites
