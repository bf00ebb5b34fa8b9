#pragma once
// The trails pass: once a frame per open scene with missile rows, runs the scene's trail pool on
// the GPU. Five kernels in one compute pass "trails" free the rings whose missile has gone, let
// each missile whose motor burns want a ring, hand the free rings to the wants that look largest
// on screen, and move every ring's head along its missile, storing joints as the trail bends.
//
//   auto pass = VEY_TRY(TrailsPass::make(context, jobs));    // three layouts, five kernel jobs
//   pass.record(context, encoder, scene.part<smoke::trails::SceneTrails>(), tables, time, view, tuning.trail, timing);
//
// Nothing is recorded before all five kernels are built or while the scene has no missile row;
// the scene's live ring count then keeps its value. The pool grows with the missile rows; a
// growth the memory line refuses is logged once (the first time) and the pool keeps working at
// the sizes it has. Main thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "shader-common/src/trails.hpp"
#include "shader-common/src/view.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/pass/pass_common.hpp"
#include "vey-render/src/quality/stage.hpp"
#include "vey-render/src/smoke/trails/kernel.hpp"
#include "vey-render/src/smoke/trails/scene_trails.hpp"
#include "vey-render/src/timing/view_timing.hpp"
#include "vey-render/src/view/time.hpp"

namespace vey_render::smoke::trails {

using Kernels = kernels::Kernels<Kernel>;

inline constexpr std::string_view kPassLabel = "trails";
inline constexpr std::string_view kUniformsLabel = "trails uniforms";
inline constexpr std::string_view kPoolLabel = "trails pool";
inline constexpr std::string_view kMirrorLabel = "trails mirror";
inline constexpr std::string_view kGrowthRefused =
    "the memory line refused the trail pool's growth: the pool holds its size";
// At most two rings a missile row, and never more than this.
inline constexpr std::uint64_t kMaxRings = 262144;
// The view timing slots of the Trails stage.
inline constexpr std::uint32_t kTimingStartSlot = 2 * static_cast<std::uint32_t>(quality::Stage::Trails);
inline constexpr std::uint32_t kTimingEndSlot = kTimingStartSlot + 1;

// The scene tables the kernels read: the missile and chain tables of its mirror, the kind rows,
// and how many missile rows are in use.
struct MirrorTables {
  const vk::Buffer& missiles;
  const vk::Buffer& chains;
  const vk::Buffer& kinds;
  std::uint64_t missile_rows = 0;
};

// The pool size P and the owner slots W the buffers as they are can serve for n missile rows.
struct PoolSizes {
  std::uint32_t rings = 0;
  std::uint32_t owners = 0;
  friend bool operator==(const PoolSizes&, const PoolSizes&) = default;
};
[[nodiscard]] PoolSizes usable_sizes(const Pool& pool, std::uint64_t missile_rows);

// Seconds from `last` to `now` (the ticks' low 32 bits by their signed difference); 0 without a last time.
[[nodiscard]] float trail_dt(const std::optional<view::RenderTime>& last, view::RenderTime now);

// The uniform of one recording.
[[nodiscard]] vey_shader_common::TrailParams trail_params(view::RenderTime time, float dt, PoolSizes sizes,
                                                          const std::array<std::uint32_t, 32>& smoke);

// Grows the pool for n missile rows: owners, wants, slot blocks, rings, then joints, free list and
// ring blocks for the rings held; the first refusal ends it (what grew before keeps its size).
[[nodiscard]] pass::Done grow(const pass::ContextView& context, Pool& pool, std::uint64_t missile_rows);

// The kernels of one recording: four dispatches in a row, each waiting for the one before. `sweep`
// frees the rings and takes the owner slots' wants side by side and leaves each block's mask of
// free rings, `admit` counts the free rings and the wants per block and `assign` finds a free ring
// of a rank from the masks, so that no dispatch is spent on counting or listing alone: on a CPU
// driver each one costs a wait for every worker thread. `assign` and `step` take their workgroups
// from "trail dispatch", where `admit` leaves none for `assign` when no want is admitted and, for
// `step`, one for each ring block listed in "trail steps" (those holding a ring in use): a CPU
// driver hands each of its threads an equal share of a dispatch's workgroups, so idle blocks would
// leave the busy ones to a few threads.
inline constexpr std::size_t kKernels = 4;
inline constexpr std::size_t kDirectKernels = 2;

// Workgroups of `sweep` (an invocation per 32 rings and one per owner slot) and `admit` for P
// rings and W owner slots.
[[nodiscard]] std::array<std::uint32_t, kDirectKernels> workgroups(PoolSizes sizes);
static_assert(kMaxRings == 64 * vey_shader_common::kTrailMaxRingBlocks, "\"trail steps\" holds every ring block");

struct TrailLayouts {
  vk::BindGroupLayout uniforms;
  vk::BindGroupLayout pool;
  vk::BindGroupLayout mirror;
  [[nodiscard]] static TrailLayouts make(const vk::Device& device);
};

class TrailsPass {
 public:
  [[nodiscard]] static pass::Made<TrailsPass> make(const pass::ContextView& context, pass::Jobs& jobs);

  // One scene's trail work at its render time, with the scene's view record and the renderer's
  // smoke block; `timing`, the stage timing of the scene's first drawn view when it has one.
  void record(const pass::ContextView& context, vk::CommandEncoder& encoder, SceneTrails& trails,
              const MirrorTables& tables, view::RenderTime time, const vey_shader_common::View& view,
              const std::array<std::uint32_t, 32>& smoke, timing::ViewTiming* timing);

  // Whether the refused growth has been logged.
  [[nodiscard]] bool warned() const { return warned_; }
  [[nodiscard]] const pass::CallLog& log() const { return log_; }

 private:
  TrailsPass(TrailLayouts layouts, Kernels kernels) : layouts_(std::move(layouts)), kernels_(std::move(kernels)) {}

  TrailLayouts layouts_;
  Kernels kernels_;
  // The groups over the scene's trail tables and the mirror's, kept while those stay.
  binding::KeptGroup uniforms_group_;
  binding::KeptGroup pool_group_;
  binding::KeptGroup mirror_group_;
  bool warned_ = false;
  pass::CallLog log_;
};

}  // namespace vey_render::smoke::trails
