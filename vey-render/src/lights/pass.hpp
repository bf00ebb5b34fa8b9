#pragma once
// The lights pass: gathers each view's point lights on the GPU, keeps the strongest up to the
// view's light cap and bins them by screen tile and depth for shading. The CPU only binds and
// dispatches the fourteen kernels of the "lights" module (chain.hpp gives their order).
//
//   auto pass = VEY_TRY(LightsPass::make(context, jobs));         // six layouts, fourteen jobs
//   auto view = VEY_TRY(pass.open_view(context, buffers));        // per-view buffers and groups
//   pass.record(device, encoder, view, counts, scene, timing);    // nothing until all 14 are built
//   pass.record_empty(encoder, view, timing);                     // a view with no sources: `clear`
//
// Shading reads `LightsView::shading`: the parameters, the counters, the kept lights (large ones
// first), the z-bins and the tile masks, laid out as shader-common/src/light_bins.hpp says.
#include <cstdint>
#include <optional>

#include "shader-common/src/view.hpp"
#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/effects/pass.hpp"
#include "vey-render/src/lights/kernel.hpp"
#include "vey-render/src/pass/pass_common.hpp"
#include "vey-render/src/timing/view_timing.hpp"

namespace vey_render::lights {

using Kernels = kernels::Kernels<Kernel>;

inline constexpr const char* kLightParamsLabel = "light params";
inline constexpr const char* kLightCountsLabel = "light counts";
inline constexpr const char* kLightsLabel = "lights";
inline constexpr const char* kLightZBinsLabel = "light z-bins";
inline constexpr const char* kLightMasksLabel = "light masks";
inline constexpr const char* kLightCandidatesLabel = "light candidates";
inline constexpr const char* kLightHistogramLabel = "light histogram";
inline constexpr const char* kLightTiesLabel = "light ties";
inline constexpr const char* kLightRanksLabel = "light ranks";
inline constexpr const char* kLightSlicesLabel = "light slices";
inline constexpr const char* kLightTileWordsLabel = "light tile words";
inline constexpr const char* kLightLevelMasksLabel = "light level masks";
inline constexpr const char* kLightsPassLabel = "lights";
inline constexpr std::uint32_t kLightsStartSlot = 8;
inline constexpr std::uint32_t kLightsEndSlot = 9;

// The six bind-group layouts.
struct Layouts {
  vk::BindGroupLayout uniforms;  // "lights uniforms"
  vk::BindGroupLayout lists;     // "lights lists"
  vk::BindGroupLayout emission;  // "lights emission"
  vk::BindGroupLayout occupy;    // "lights occupy"
  vk::BindGroupLayout scene;     // "lights scene"
  vk::BindGroupLayout kinds;     // "lights kinds"
  [[nodiscard]] static Layouts make(const vk::Device& device);
};

// What shading reads of a view's lights (under the memory line, account Mesh).
struct LightsShading {
  binding::TrackedBuffer params;  // 176 bytes, uniform: `LightParams`
  binding::TrackedBuffer counts;  // the eight counters
  binding::TrackedBuffer lights;  // 2048 kept lights
  binding::TrackedBuffer zbins;   // 256 z-bins
  binding::TrackedBuffer masks;   // 2304 tiles × 64 words
  [[nodiscard]] static pass::Made<LightsShading> open(const pass::ContextView& context);
};

// A view's lights: its shading buffers, the working buffers and the bind groups over them.
struct LightsView {
  LightsShading shading;
  binding::TrackedBuffer candidates;
  binding::TrackedBuffer histogram;
  binding::TrackedBuffer ties;
  binding::TrackedBuffer ranks;
  binding::TrackedBuffer slices;
  binding::TrackedBuffer tile_words;
  // 18.9 MB: 32 levels × 2304 tiles × 64 words, which `cap` expects zero at the first record; the
  // client opens a match's view at its join ask, so that frames zero them before the welcome.
  binding::TrackedBuffer level_masks;
  vk::BindGroup uniforms;
  vk::BindGroup lists;
  vk::BindGroup emission;
  vk::BindGroup occupy;
};

// The view's buffers that the light kernels read.
struct ViewBuffers {
  const vk::Buffer& view;
  const vk::Buffer& effect_params;
  const vk::Buffer& round_params;
  const vk::Buffer& cull_params;
};

// The scene's tables and the view's cull results the lights are built from; every buffer holds at
// least one row.
struct LightsScene {
  const vk::Buffer& ships;
  const vk::Buffer& poses;      // the view's cull poses
  const vk::Buffer& missiles;
  const vk::Buffer& chains;
  const vk::Buffer& firings;
  const vk::Buffer& latches;
  const vk::Buffer& beams;
  const vk::Buffer& blasts;
  const vk::Buffer& decisions;  // the view's cull decisions
  const vk::Buffer& kind_rows;
  const vk::Buffer& effect_kinds;
};

class LightsPass {
 public:
  [[nodiscard]] static pass::Made<LightsPass> make(const pass::ContextView& context, pass::Jobs& jobs);
  [[nodiscard]] pass::Made<LightsView> open_view(const pass::ContextView& context, const ViewBuffers& buffers);

  // Runs the chain for the counts that the view's light parameters carry (already written into
  // `view.shading.params`). Records nothing while any kernel is unbuilt.
  void record(const vk::Device& device, vk::CommandEncoder& encoder, const LightsView& view,
              const vey_shader_common::LightCounts& counts, const LightsScene& scene, timing::ViewTiming* timing);
  // Runs `clear` alone, for a view without sources to read (no scene tables, or no cull of its
  // own this frame): shading then sees no lights rather than the lists of an earlier frame.
  // Records nothing while any kernel is unbuilt.
  void record_empty(vk::CommandEncoder& encoder, const LightsView& view, timing::ViewTiming* timing);

  [[nodiscard]] bool ready() const { return kernels_.ready().has_value(); }
  [[nodiscard]] const pass::CallLog& log() const { return log_; }

 private:
  LightsPass(Layouts layouts, Kernels kernels) : layouts_(std::move(layouts)), kernels_(std::move(kernels)) {}

  // The chain's steps in one compute pass; the scene's groups are set only for the steps that use
  // them, so a chain of `clear` alone needs none.
  void run(vk::CommandEncoder& encoder, const Kernels::Ready& kernels, const LightsView& view,
           const vey_shader_common::LightCounts& counts, const vk::BindGroup* scene,
           const vk::BindGroup* kinds, timing::ViewTiming* timing);

  Layouts layouts_;
  Kernels kernels_;
  pass::CallLog log_;
};

}  // namespace vey_render::lights
