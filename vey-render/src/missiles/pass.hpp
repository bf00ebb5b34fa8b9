#pragma once
// The missile pass: once a frame, per open scene, keeps the scene's missile mirror moving on the
// GPU. It asks the ledger for the frame's plan (at most 8 ticks), and for each planned tick uploads
// the rows the ledger drained for it, applies the tick's patches (ended missiles and their blasts)
// and steps every live missile to it (steps with nothing uploaded or patched between them go out
// as one dispatch, which takes each row through the same ticks); the frame's last step dispatch,
// or a second compute pass when uploads follow it, then sums each chain's live missiles for the
// volley list, the second pass latches the gun rounds of every firing, and the volley sums are
// copied into a read-back slot. The blasts a frame's patches write go into the
// blast list after those the effects pass has not taken yet (`Mirror::blasts`).
//
//   auto pass = VEY_TRY(MissilePass::make(context, jobs));           // seven kernel jobs queued
//   if (auto ready = pass.kernels()) VEY_TRY(pass.record(context, encoder, &*ready, mirror, ships, time, timing));
//
// Nothing is planned, drained or recorded until all seven kernels are built: the ledger keeps its
// queue. A refused upload buffer ends the call with its OutOfBudget: the batch is dropped unsettled
// and nothing after it is recorded, but the open compute pass is ended, so the encoder takes the
// rest of the frame. The pass owns only its layouts and pipelines; the tables, the
// "mirror params" slots and the read-back ring are the scene's mirror's. Main thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "shader-common/src/missiles.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/missiles/kernel.hpp"
#include "vey-render/src/missiles/ledger.hpp"
#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/timing/view_timing.hpp"
#include "vey-render/src/pass/pass_common.hpp"

namespace vey_render::missiles {

using Kernels = kernels::Kernels<Kernel>;
using ReadyKernels = Kernels::Ready;

inline constexpr std::string_view kUploadsLabel = "mirror uploads";
inline constexpr std::string_view kStepPassLabel = "missile mirror";
inline constexpr std::string_view kSumPassLabel = "volley sums and round latches";
inline constexpr std::string_view kStepGroupsLabel = "missile step groups";
// The view timing slots of the mirror stage: its first pass's start, its second pass's end.
inline constexpr std::uint32_t kMirrorStartSlot = 0;
inline constexpr std::uint32_t kMirrorEndSlot = 1;
// The most workgroups one dispatch may ask for; more are clamped, with one warning.
inline constexpr std::uint32_t kMaxWorkgroups = 65535;
inline constexpr std::string_view kDispatchClamped =
    "a missile kernel dispatch asked for more workgroups than the device runs: clamped";

struct MissileLayouts {
  vk::BindGroupLayout uploads;
  vk::BindGroupLayout patches;
  vk::BindGroupLayout mirror;
  vk::BindGroupLayout ships;
  vk::BindGroupLayout latch;
  [[nodiscard]] static MissileLayouts make(const vk::Device& device);
};

// The "mirror params" slots of a plan: slot i for the i-th step, then one for the second pass
// (the last step's tick, or the render tick's low 32 bits without a step).
[[nodiscard]] std::vector<vey_shader_common::MirrorParams> params_of(std::span<const ledger::Dispatch> plan,
                                                                     view::RenderTime time, std::uint32_t missile_rows,
                                                                     std::uint32_t chain_rows,
                                                                     std::uint32_t firing_rows);
// 32 rounded up to the device's uniform offset alignment.
[[nodiscard]] std::uint64_t params_stride(std::uint64_t alignment);
// ceil(n / 64) workgroups, saturating at u32::MAX (before the clamp).
[[nodiscard]] std::uint32_t workgroups_of(std::uint64_t threads);

class MissilePass {
 public:
  [[nodiscard]] static pass::Made<MissilePass> make(const pass::ContextView& context, pass::Jobs& jobs);

  // All seven kernels once built; none before.
  [[nodiscard]] std::optional<ReadyKernels> kernels() const { return kernels_.ready(); }
  // One scene's mirror work at the frame's render time, with the scene's ship table; `kernels` only
  // when all are built; `timing`, the stage timing of the scene's first drawn view when it has one,
  // gets the stage's two timestamps.
  [[nodiscard]] pass::Done record(const pass::ContextView& context, vk::CommandEncoder& encoder,
                                  const ReadyKernels* kernels, Mirror& mirror, const vk::Buffer& ship_table,
                                  view::RenderTime time, timing::ViewTiming* timing);

  // The layouts its kernels' pipelines were made with: a group for a kernel is made on these.
  [[nodiscard]] const MissileLayouts& layouts() const { return layouts_; }
  [[nodiscard]] const pass::CallLog& log() const { return log_; }
  // Workgroup counts asked beyond the device's limit since the pass was made.
  [[nodiscard]] std::uint64_t clamped() const { return clamped_; }

 private:
  MissilePass(MissileLayouts layouts, Kernels kernels, vk::Buffer step_groups)
      : layouts_(std::move(layouts)), kernels_(std::move(kernels)), step_groups_(std::move(step_groups)) {}
  void dispatch(vk::ComputePass& pass, std::uint64_t threads);

  MissileLayouts layouts_;
  Kernels kernels_;
  // The count of finished workgroups of a step dispatch that sums (zero between dispatches).
  vk::Buffer step_groups_;
  // The mirror's groups, kept while its tables stay; with two scenes a frame made for each.
  binding::KeptGroup mirror_group_;
  binding::KeptGroup latch_group_;
  binding::KeptGroup ships_group_;
  pass::CallLog log_;
  std::uint64_t clamped_ = 0;
};

}  // namespace vey_render::missiles
