#pragma once
// The overlay pass: marks, lines, holograms and labels drawn over each view after post-processing,
// all laid out on the GPU from the scene's own tables.
//
//   auto overlay = VEY_TRY(OverlayPass::make(context, jobs));   // 9 kernel and 3 draw jobs
//   auto view = VEY_TRY(overlay.open_view(context));
//   VEY_TRY(overlay.prepare(context, requests, views, mesh));     // items, then the shared buffers
//
// Shared buffers (account Mesh):
//
// | label                 | what                                                          |
// |-----------------------|---------------------------------------------------------------|
// | "overlay marks"       | 64-byte marks, `mark_capacity` rows (starts at 64)            |
// | "overlay lists"       | 8 lists of u32 mark indices, list i at i × `mark_capacity`    |
// | "overlay counts"      | 9 u32: marks written, then marks in each list                 |
// | "overlay draws"       | 10 indirect records of 20 bytes: 8 mark lists, 2 glyph draws  |
// | "overlay quads"       | the index list of 128 quads                                   |
// | "overlay glyph quads" | two sections of 64-byte quads: label boxes, then text glyphs  |
//
// and the sampler "overlay atlas" (nearest, clamped). Growth re-makes a buffer without copying;
// capacities only grow, and a refusal keeps the old buffers.
//
// Per view (`OverlayView`): "overlay params" (240-byte uniform), "overlay items" (112-byte rows),
// "overlay holograms" (80-byte rows), and its label layout (`labels::LabelView`).
//
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vey-render/src/assets/assets.hpp"
#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/mesh/pass.hpp"
#include "vey-render/src/overlay/capacity.hpp"
#include "vey-render/src/overlay/hologram/hologram.hpp"
#include "vey-render/src/overlay/kernel.hpp"
#include "vey-render/src/overlay/labels/view.hpp"
#include "vey-render/src/overlay/layouts.hpp"
#include "shader-common/src/overlay.hpp"
#include "vey-render/src/pass/pass_common.hpp"
#include "vey-render/src/pass/request.hpp"
#include "vey-render/src/scene/scene.hpp"
#include "vey-render/src/timing/view_timing.hpp"

namespace vey_render::overlay {

inline constexpr std::uint32_t kMarkLists = 8;

[[nodiscard]] vk::SamplerDescriptor atlas_sampler_descriptor();
inline constexpr std::uint32_t kCountWords = 1 + kMarkLists;
inline constexpr std::uint32_t kDrawRecords = kMarkLists + 2;
inline constexpr std::uint32_t kDrawRecordBytes = 20;
inline constexpr std::uint32_t kQuadsPerMark = 128;

// The bind groups of a view's record, kept while the buffers they were made over stay the same
// (a steady frame makes none).
struct ViewGroups {
  static constexpr std::size_t kKeys = 19;
  std::array<vk::Buffer, kKeys> keys;  // the buffers bound, in group order
  const void* depth = nullptr;         // the depth texture's identity
  vk::BindGroup view, scene, cull, labels, draw_view, scene_depth, holograms_view;
  std::array<vk::BindGroup, 8> tiers;
  // The two glyph sections over the atlas they were made with.
  const void* atlas = nullptr;
  std::array<vk::BindGroup, 2> glyphs;
};

// A view's overlay buffers, grown with its items and holograms.
struct OverlayView {
  binding::TrackedBuffer params, items, holograms;
  labels::LabelView labels;
  std::uint32_t item_count = 0;
  std::vector<vey_shader_common::OverlayItem> item_rows;  // this frame's, reused
  std::vector<hologram::HologramDraw> hologram_draws;    // this frame's, sorted by kind
  std::vector<vey_shader_common::HologramRow> hologram_rows;
  ViewGroups groups;
};

// What `record` draws one view from: the scene and the cull outputs of this view, the view's
// rectangles and the frame's time.
struct OverlayFrame {
  const vk::Device& device;
  const vk::Queue& queue;
  const scene::Scene& scene;
  OverlayView& view;
  const vk::Buffer& view_uniform;
  const vey_shader_common::View& record;
  const vk::Buffer& decisions;
  const vk::Buffer& poses;
  const vk::Buffer& kinds;
  const vk::Texture& depth;   // the scene's multisampled depth
  const vk::Texture& colour;  // the target drawn over
  pass::Viewport rect;        // the view in the colour target
  pass::Viewport depth_rect;  // the view in the depth texture
  float pixel_scale = 1.0f;
  view::RenderTime time{0, 0.0f};
  timing::ViewTiming* timing = nullptr;
  std::optional<std::array<float, 2>> atlas_size;  // the glyph atlas's texels; none: no atlas, labels off
  const vk::Texture* atlas = nullptr;              // the glyph atlas itself, with `atlas_size`
  // What the holograms are drawn from: the kinds' model poses and each installed kind's mesh.
  const vk::Buffer* model_poses = nullptr;
  std::span<const assets::Installed> installed;
};

// The two glyph sections' capacities, in quads.
struct GlyphSections {
  std::uint64_t boxes = 0, glyphs = 0;
};

class OverlayPass {
 public:
  [[nodiscard]] static pass::Made<OverlayPass> make(const pass::ContextView& context, pass::Jobs& jobs);
  [[nodiscard]] pass::Made<OverlayView> open_view(const pass::ContextView& context);
  // Once a frame over all views: each view whose scene keeps overlays builds and uploads its
  // items (`views[i]` is request i's overlay view), then the shared buffers grow to the largest
  // view's need. `OutOfBudget` when a growth is refused; the old buffers stay.
  // Each such view's labels are prepared from `label_frame` (none: labels off) over the view's
  // rectangle divided by `pixel_scale`.
  [[nodiscard]] pass::Done prepare(const pass::ContextView& context, std::span<const pass::ViewRequest> requests,
                                   std::span<OverlayView* const> views, const mesh::MeshPass& mesh,
                                   const vey_render::labels::LabelFrame* label_frame = nullptr,
                                   float pixel_scale = 1.0f);

  // Records the view's compute pass "overlay" and render pass "overlay"; false, recording
  // nothing, until all 11 pipelines are built or while the scene keeps no overlays. The label
  // kernels and the labels' read-back run only when the view's labels were prepared from a label
  // frame and there is an atlas.
  bool record(vk::CommandEncoder& encoder, const OverlayFrame& frame) const;

  // Builds the view's items of this frame and uploads them into "overlay items", grown to exactly
  // max(1, n) rows when smaller (no copy); a refusal keeps the old buffer and count.
  // Also builds the view's hologram draws from `kinds` and uploads their rows the same way.
  [[nodiscard]] pass::Done prepare_view(const pass::ContextView& context, const scene::Scene& scene, view::RenderTime time,
                                        OverlayView& view, const hologram::HologramKinds& kinds = {}) const;

  // Raises the mark capacity and the glyph sections to what `need` (the largest view's) asks,
  // re-making the buffers concerned without copying; never shrinks. `OutOfBudget` keeps the old
  // buffers and capacities.
  [[nodiscard]] pass::Done grow(const pass::ContextView& context, const Need& need);

  // True once all 11 pipelines (8 kernels, 3 draws) are built.
  [[nodiscard]] bool ready() const { return kernels_.ready().has_value() && draws_.ready(); }

  [[nodiscard]] Units units() const { return units_; }
  [[nodiscard]] std::uint64_t mark_capacity() const { return mark_capacity_; }
  [[nodiscard]] GlyphSections glyph_sections() const { return sections_; }
  [[nodiscard]] bool stores_srgb() const { return srgb_; }
  [[nodiscard]] const OverlayLayouts& layouts() const { return layouts_; }
  [[nodiscard]] const vk::Buffer& marks() const { return marks_.get(); }
  [[nodiscard]] const vk::Buffer& lists() const { return lists_.get(); }
  [[nodiscard]] const vk::Buffer& counts() const { return counts_.get(); }
  [[nodiscard]] const vk::Buffer& draws() const { return draws_buffer_.get(); }
  [[nodiscard]] const vk::Buffer& quads() const { return quads_.get(); }
  [[nodiscard]] const vk::Buffer& glyph_quads() const { return glyph_quads_.get(); }
  [[nodiscard]] const vk::Sampler& atlas_sampler() const { return sampler_; }
  [[nodiscard]] const kernels::Kernels<Kernel>& kernels() const { return kernels_; }
  [[nodiscard]] const DrawSlots& draw_slots() const { return draws_; }

  [[nodiscard]] const pass::CallLog& log() const { return log_; }

 private:
  // The view's groups for this frame's buffers, remade when any of them changed.
  void refresh_groups(const OverlayFrame& frame) const;
  // The glyph draws of both sections, from draw records 8 and 9.
  void draw_glyphs(vk::RenderPass& pass, const OverlayFrame& frame) const;
  // One indexed draw per hologram, a kind group for each run of one kind.
  void draw_holograms(vk::RenderPass& pass, const OverlayFrame& frame) const;

  OverlayPass(OverlayLayouts layouts, kernels::Kernels<Kernel> kernels, DrawSlots draws, Units units,
              binding::TrackedBuffer marks, binding::TrackedBuffer lists, binding::TrackedBuffer counts,
              binding::TrackedBuffer draws_buffer, binding::TrackedBuffer quads, binding::TrackedBuffer glyph_quads,
              vk::Sampler sampler, bool srgb);

  OverlayLayouts layouts_;
  kernels::Kernels<Kernel> kernels_;
  DrawSlots draws_;
  Units units_;
  std::uint64_t mark_capacity_ = kMinMarkCapacity;
  GlyphSections sections_;
  binding::TrackedBuffer marks_, lists_, counts_, draws_buffer_, quads_, glyph_quads_;
  vk::Sampler sampler_;
  bool srgb_ = false;
  pass::CallLog log_;
};

}  // namespace vey_render::overlay
