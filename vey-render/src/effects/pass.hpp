#pragma once
// The effects pass: engine ribbons, plumes and thrusters, laser beams, blasts and shield hits. Its
// scene half runs once a frame for each open scene: it takes what the scene's effect rings gathered
// (new beams, the missile pass's new blasts, cleared ship slots) and updates the rings on the GPU.
// Its view half lists what each view shows of the ships, resolves the view's four-sample depth
// into the single-sample planar depth, lets the smoke draw its soft part, and draws the effects as
// soft passes into the resolved colour, each fragment testing itself against the planar depth.
//
//   auto pass = VEY_TRY(EffectsPass::make(context, jobs));       // 7 kernels + 7 draws queued
//   auto view = VEY_TRY(pass.open_view(context));                 // "effect params", "effect draws"
//   VEY_TRY(pass.prepare(context, requests));                     // grows the three lists
//   pass.record_scene(context, encoder, kinds, scene, timing);    // "Effects", after the mirror
//   pass.record(encoder, frame, smoke);                           // the view's "Soft" stage
//
// Nothing is recorded until all fourteen pipelines are built; the rings keep filling meanwhile,
// so effects still alive then appear. Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "shader-common/src/lights.hpp"
#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/effects/draw.hpp"
#include "vey-render/src/effects/kernel.hpp"
#include "vey-render/src/effects/layouts.hpp"
#include "vey-render/src/pass/pass_common.hpp"
#include "vey-render/src/pass/request.hpp"
#include "vey-render/src/quality/stage.hpp"
#include "vey-render/src/scene/scene.hpp"
#include "vey-render/src/timing/view_timing.hpp"

namespace vey_render::effects {

inline constexpr const char* kEffectParamsLabel = "effect params";
inline constexpr const char* kEffectDrawsLabel = "effect draws";
inline constexpr const char* kRibbonListLabel = "ribbon list";
inline constexpr const char* kPlumeListLabel = "plume list";
inline constexpr const char* kThrusterListLabel = "thruster list";
inline constexpr const char* kEffectsComputeLabel = "effects";
inline constexpr const char* kEffectsListLabel = "effects list";
inline constexpr const char* kDepthResolveLabel = "effects depth resolve";
inline constexpr const char* kSoftLabel = "soft";
inline constexpr const char* kRibbonsGroup = "Soft/ribbons";
inline constexpr const char* kPlumesGroup = "Soft/plumes";
inline constexpr const char* kThrustersGroup = "Soft/thrusters";
inline constexpr const char* kRingsGroup = "Soft/beams_blasts_shields";
// The view timing's slots: the scene half's compute pass "effects" (the EffectsScene stage); the
// view half's stage, from its list (or, without ships, its depth resolve) to the end of "soft";
// and "soft" alone, from its start to that same end.
inline constexpr std::uint32_t kSceneStartSlot = 2 * static_cast<std::uint32_t>(quality::Stage::EffectsScene);
inline constexpr std::uint32_t kSceneEndSlot = kSceneStartSlot + 1;
inline constexpr std::uint32_t kViewStartSlot = 2 * static_cast<std::uint32_t>(quality::Stage::Effects);
inline constexpr std::uint32_t kViewEndSlot = kViewStartSlot + 1;
inline constexpr std::uint32_t kSoftStartSlot = 32;

using Kernels = kernels::Kernels<Kernel>;

// A view's groups over its buffers and targets: made again only when one of them is.
struct ViewGroups {
  binding::KeptGroup scene_kernel, kinds_kernel, view_kernel;
  binding::KeptGroup resolve;
  binding::KeptGroup scene_draw, kinds_draw, view_draw;
};

// A view's effects: its 432-byte effect parameters (uniform; the lights read them too), its
// three indirect draw records (ribbons, plumes, thrusters), which `list_effects` counts into, and
// the groups its frames bind.
struct EffectsView {
  binding::TrackedBuffer params;
  binding::TrackedBuffer draws;
  ViewGroups groups;
};

// The installed kinds' tables the effects read.
struct KindRows {
  const vk::Buffer& effect_kinds;
  const vk::Buffer& engines;
  const vk::Buffer& kinds;
};

// The scene's tables the view's list and draws read, bound in this order (scene group, from
// binding 1).
struct SceneBuffers {
  const vk::Buffer& ships;          // "ship table"
  const vk::Buffer& ribbon_rings;
  const vk::Buffer& cleared_slots;
  const vk::Buffer& beam_ring;
  const vk::Buffer& blast_ring;
  const vk::Buffer& blast_list;     // the missile mirror's
  const vk::Buffer& chains;         // the missile mirror's chain table
};
[[nodiscard]] SceneBuffers scene_buffers(const vey_render::scene::Scene& scene);

// One view's frame, as the frame's soft stage hands it over. `culled` says whether this view's
// own cull wrote the decisions and poses; without it nothing of the ships is listed.
struct ViewFrame {
  const vk::Device& device;
  SceneBuffers scene;
  std::uint64_t ship_rows = 0;
  EffectsView& effects;
  const vk::Buffer& view;         // the view's 192-byte uniform
  const vk::Buffer& cull_params;  // 144 bytes
  const vk::Buffer& decisions;    // the view's cull decisions
  const vk::Buffer& poses;        // the view's cull poses, ship rows first
  KindRows kinds;
  const vk::Texture& depth;         // four samples, reversed
  const vk::Texture& planar_depth;  // R32Float
  const vk::Texture& resolved;      // the single-sample colour the soft passes draw into
  pass::Viewport viewport;
  bool shield_hits = true;  // the ShieldHits quality level is not 0
  bool culled = true;
  timing::ViewTiming* timing = nullptr;  // none: no timestamps
};

// The smoke sprite pass's steps inside the soft stage, after the depth resolve both read: its
// half-resolution smoke, then its own soft pass (thin sprites and the half-size composite). Empty
// steps record nothing.
struct SoftSmoke {
  std::function<void(vk::CommandEncoder&)> record_half;
  std::function<void(vk::CommandEncoder&)> draw_soft;
};

class EffectsPass {
 public:
  // The layouts, the seven kernel and seven draw jobs, and the three lists (4, 8 and 8 bytes).
  // OutOfBudget {Mesh, the list's size} on a refused list.
  [[nodiscard]] static pass::Made<EffectsPass> make(const pass::ContextView& context, pass::Jobs& jobs);
  // "effect params" (432 bytes), then "effect draws" (48); OutOfBudget {Mesh, that size}.
  [[nodiscard]] pass::Made<EffectsView> open_view(const pass::ContextView& context);
  // Grows the lists to the largest scene of the frame: one ribbon, four plumes and ten thrusters
  // a ship row. The first refusal is returned; the lists refused keep their size, and entries
  // beyond them are counted but neither stored nor drawn.
  [[nodiscard]] pass::Done prepare(const pass::ContextView& context, std::span<const pass::ViewRequest> requests);

  // The scene's kernels: clears what removed ships left, samples the ribbons, takes in the new
  // blasts and stops the new beams at the first shield on their way; with `timing` (the scene's
  // first view's) the pass times the EffectsScene stage. Nothing before all fourteen pipelines
  // exist, and nothing in a frame without new blasts, beams, cleared slots or ship rows.
  void record_scene(const pass::ContextView& context, vk::CommandEncoder& encoder, const KindRows& kinds,
                    const pass::FrameScene& frame, timing::ViewTiming* timing);

  // The view's soft stage: the list, the depth resolve, the smoke's steps, then the pass "soft"
  // with the groups "Soft/ribbons" … "Soft/beams_blasts_shields". With the frame's timing it
  // times the Effects stage and "soft". Nothing before all fourteen pipelines exist.
  void record(vk::CommandEncoder& encoder, const ViewFrame& frame, const SoftSmoke& smoke);
  // The same with other pipelines for the six soft draws (ribbons to shields, in `Draw` order),
  // made over `draw_layouts()`: a benchmark's floor draws the same instances with other fragment
  // programs. Nothing before the pass's own fourteen pipelines exist either.
  using SoftPipelines = std::array<const vk::RenderPipeline*, kDrawCount - 1>;
  void record(vk::CommandEncoder& encoder, const ViewFrame& frame, const SoftSmoke& smoke,
              const SoftPipelines& soft);

  // All seven kernels and all seven draw pipelines are built.
  [[nodiscard]] bool ready() const;
  [[nodiscard]] const vk::Buffer& ribbon_list() const { return ribbon_list_.get(); }
  [[nodiscard]] const vk::Buffer& plume_list() const { return plume_list_.get(); }
  [[nodiscard]] const vk::Buffer& thruster_list() const { return thruster_list_.get(); }
  [[nodiscard]] const pass::CallLog& log() const { return log_; }
  [[nodiscard]] const GroupLayouts& kernel_layouts() const { return kernel_layouts_; }
  [[nodiscard]] const GroupLayouts& draw_layouts() const { return draw_layouts_; }
  [[nodiscard]] const vk::BindGroupLayout& resolve_layout() const { return resolve_layout_; }
  [[nodiscard]] const Kernels& kernels() const { return kernels_; }
  // A draw's pipeline once built, else none.
  [[nodiscard]] const vk::RenderPipeline* draw_pipeline(Draw d) const { return draws_[static_cast<std::size_t>(d)]->get(); }

 private:
  EffectsPass(GroupLayouts kernel_layouts, GroupLayouts draw_layouts, vk::BindGroupLayout resolve_layout,
              Kernels kernels, std::array<pipeline::RenderSlot, kDrawCount> draws, binding::TrackedBuffer ribbons,
              binding::TrackedBuffer plumes, binding::TrackedBuffer thrusters)
      : kernel_layouts_(std::move(kernel_layouts)), draw_layouts_(std::move(draw_layouts)),
        resolve_layout_(std::move(resolve_layout)), kernels_(std::move(kernels)), draws_(std::move(draws)),
        ribbon_list_(std::move(ribbons)), plume_list_(std::move(plumes)), thruster_list_(std::move(thrusters)) {}

  [[nodiscard]] const vk::RenderPipeline& pipeline(Draw d) const { return *draws_[static_cast<std::size_t>(d)]->get(); }

  GroupLayouts kernel_layouts_;
  GroupLayouts draw_layouts_;
  vk::BindGroupLayout resolve_layout_;
  Kernels kernels_;
  std::array<pipeline::RenderSlot, kDrawCount> draws_;
  binding::TrackedBuffer ribbon_list_;
  binding::TrackedBuffer plume_list_;
  binding::TrackedBuffer thruster_list_;
  // The scene kernels' groups; with two scenes a frame they are made again for each.
  binding::KeptGroup scene_group_;
  binding::KeptGroup kinds_group_;
  pass::CallLog log_;
};

// The scene's "scene effect params" of a frame: the render time, ship rows, what the take handed
// over, the class values and the looks; the ribbon samples stay 0.
[[nodiscard]] vey_shader_common::EffectParams scene_params(const pass::FrameScene& frame, std::uint32_t ship_rows,
                                                           std::uint32_t first_new_beam, std::uint32_t new_beams,
                                                           std::uint32_t blast_cursor, std::uint32_t new_blasts,
                                                           std::uint32_t cleared);

}  // namespace vey_render::effects
