#pragma once
// The cull pass: uploads the scenes' changed rows, culls and places every instance of a view on
// the GPU (which objects are drawn, at which tier, with which mounted parts, where), aims the
// scenes' turrets once a frame and reads the residency demand back for the mesh pass.
//
//   auto pass = VEY_TRY(CullPass::make(context, jobs));            // eleven kernel jobs appended
//   each frame:
//     if (auto demand = pass.drain_demand()) mesh.take_demand(*demand);
//     VEY_TRY(pass.prepare(context, need, mesh_tables));           // growth, demand reset
//     VEY_TRY(pass.upload(context, encoder, scene, rows, kernels));   // per scene, its changed rows
//     pass.record(device, queue, encoder, kernels, view, mesh_tables, scene_tables, first);   // per view
//     pass.read_back(encoder);                                     // after the last view
//
// Tables (Mesh account, grown, never copied): "cull decisions" (20-byte rows, one per object),
// "cull poses" (32), "cull block counts" (4 per block of 64 objects and bucket), "cull buckets"
// (8 per tier row), "residency demand" (4 per kind row, reset to all ones each frame).
// Every growth and temporary upload buffer goes through the memory line; a refusal is
// OutOfBudget and leaves the table as it was. Main thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "shader-common/src/cull.hpp"
#include "shader-common/src/scene_rows.hpp"
#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/cull/distance.hpp"
#include "vey-render/src/cull/kernel.hpp"
#include "vey-render/src/cull/need.hpp"
#include "vey-render/src/gpu_tables/tables.hpp"
#include "vey-render/src/quality/quality.hpp"
#include "vey-render/src/readback/demand.hpp"
#include "vey-render/src/readback/readbacks.hpp"
#include "vey-render/src/pass/pass_common.hpp"
#include "vey-render/src/scene/handle.hpp"
#include "vey-render/src/timing/view_timing.hpp"

namespace vey_render::cull {

using Kernels = kernels::Kernels<Kernel>;
// All eleven kernels, built.
using ReadyKernels = Kernels::Ready;

inline constexpr const char* kDecisionsLabel = "cull decisions";
inline constexpr const char* kPosesLabel = "cull poses";
inline constexpr const char* kBlockCountsLabel = "cull block counts";
inline constexpr const char* kBucketsLabel = "cull buckets";
inline constexpr const char* kDemandLabel = "residency demand";
inline constexpr const char* kUploadsLabel = "scene uploads";
inline constexpr const char* kCullPassLabel = "cull";
inline constexpr std::uint32_t kCullStartSlot = 6;
inline constexpr std::uint32_t kCullEndSlot = 7;
// Objects per block of the compaction, and invocations per workgroup of every kernel but `bases`,
// `count`, `scan` and `scatter`.
inline constexpr std::uint32_t kBlock = 64;
// Invocations per workgroup of `count`, `scan` and `scatter` (their shaders say the same). Each of
// their invocations walks a whole block or bucket, so a workgroup of 64 would leave 15,000 objects
// to 4 workgroups, and a software device runs one workgroup on one thread: workgroups of one SIMD
// width (8 lanes) spread the same walks over 8 times as many threads.
inline constexpr std::uint32_t kWalkWorkgroup = 8;

// What the pass reads of the mesh pass: the kind buffers, the draw records and the visible rows,
// with their row counts, and the installed kinds with the install number they belong to.
struct MeshTables {
  const vk::Buffer& kinds;
  const vk::Buffer& tiers;
  const vk::Buffer& groups;
  const vk::Buffer& poses;
  const vk::Buffer& arcs;
  const vk::Buffer& draws;
  const vk::Buffer& visible;
  std::uint64_t kind_rows = 0;      // the installed kinds and the fallback
  std::uint64_t tier_rows = 0;
  std::uint64_t draw_records = 0;   // every record of "mesh draws", quad slots included
  std::uint32_t installed_kinds = 0;  // also the fallback kind's index
  std::uint64_t install_number = 0;
};

// What the pass reads of a scene: its row tables with their row counts, and its ship parts.
struct SceneTables {
  const vk::Buffer& ships;
  const vk::Buffer& placed;
  const vk::Buffer& missiles;
  const vk::Buffer& chains;
  const vk::Buffer& aim_params;
  const vk::Buffer& part_bases;
  const vk::Buffer& part_targets;
  const vk::Buffer& parts;
  std::uint64_t ship_rows = 0;
  std::uint64_t placed_rows = 0;
  std::uint64_t missile_rows = 0;
  std::uint32_t part_count = 0;
};

// One view as the pass records it.
struct CullView {
  const vk::Buffer& uniform;  // the view uniform (192 bytes)
  const vk::Buffer& params;   // the view's cull parameters (144 bytes)
  const vey_shader_common::View& view;
  quality::Level mesh_distance;
  vey_shader_common::NearWords near_a{0xFFFFFFFFu, 0};
  vey_shader_common::NearWords near_b{0xFFFFFFFFu, 0};
  timing::ViewTiming* timing = nullptr;
  // A benchmark's look inside the pass: when set (at least 2 × 11 slots), every kernel runs in a
  // compute pass of its own that writes slots 2k and 2k + 1, k its place in `Kernel`, and `timing`
  // is not written. The extra pass ends cost time of their own: the kernels' times add up to more
  // than the one pass takes.
  const vk::QuerySet* kernel_times = nullptr;
};

// The cull parameters of a view: its planes and sizes, the scene's row counts (each capped at
// 2^32 − 1), the tier rows, the distance bias, the fallback kind and the two near objects.
[[nodiscard]] vey_shader_common::CullParams cull_params(const CullView& view, const SceneTables& scene,
                                                        const MeshTables& mesh);

// One upload record per row, in ascending slot order.
[[nodiscard]] std::vector<vey_shader_common::ShipUpload> uploads(
    const std::map<std::uint32_t, vey_shader_common::ShipRow>& rows);
[[nodiscard]] std::vector<vey_shader_common::PlacedUpload> uploads(const std::map<std::uint32_t, scene::PlacedRow>& rows);

// The aim step's clock: the render time of the last step and the step counter, which is 0 only
// before the first step and wraps from 2^32 − 1 to 1.
class AimClock {
 public:
  // The next step at this render time: the seconds since the last one (0 for the first, and when
  // time went back) and the new counter.
  [[nodiscard]] vey_shader_common::AimParams step(std::uint64_t tick, float fraction, std::uint32_t part_count);

 private:
  std::uint64_t tick_ = 0;
  float fraction_ = 0.0f;
  std::uint32_t counter_ = 0;
};

// The five bind group layouts: "cull view", "cull scene", "cull parts", "cull kinds" and "scene
// uploads".
struct CullLayouts {
  vk::BindGroupLayout view;
  vk::BindGroupLayout scene;
  vk::BindGroupLayout parts;
  vk::BindGroupLayout kinds;
  vk::BindGroupLayout uploads;
  [[nodiscard]] static CullLayouts make(const vk::Device& device);
};

// The kernel set over these layouts, its eleven jobs appended to `jobs` in kernel order.
[[nodiscard]] Kernels kernels_of(const CullLayouts& layouts, pass::Jobs& jobs);

class CullPass {
 public:
  // The five layouts, the eleven kernel jobs, the read-back ring and the five tables (one row each).
  [[nodiscard]] static pass::Made<CullPass> make(const pass::ContextView& context, pass::Jobs& jobs);

  // The kernel set once all of it is built; none before.
  [[nodiscard]] std::optional<ReadyKernels> kernels() const { return kernels_.ready(); }
  // The residency demand read back since the last call, merged; none when nothing arrived.
  [[nodiscard]] std::optional<readback::Demand> drain_demand();
  // Grows the tables and the read-back ring for the frame's need and the mesh pass's tables, notes
  // the installed kinds and their install number, and resets the residency demand to all ones.
  [[nodiscard]] pass::Done prepare(const pass::ContextView& context, const CullNeed& need, const MeshTables& mesh);
  // Uploads one scene's changed rows with the built kernels, taking out of `rows` what it
  // uploaded; on a refusal the rest stays in `rows`. A handle without a scene has no tables: its
  // rows are dropped.
  [[nodiscard]] pass::Done upload(const pass::ContextView& context, vk::CommandEncoder& encoder,
                                      scene::SceneHandle& scene, scene::PendingRows& rows, const ReadyKernels& kernels);
  // Records one view's cull. `first`: the first drawn view of this scene in the frame, which
  // steps the scene's turret aim.
  void record(const vk::Device& device, const vk::Queue& queue, vk::CommandEncoder& encoder,
              const ReadyKernels& kernels, const CullView& view, const MeshTables& mesh, const SceneTables& scene,
              bool first, std::uint64_t tick, float fraction);
  // After the last view: the copy of the installed kinds' demand words into a free read-back slot.
  void read_back(vk::CommandEncoder& encoder);

  // The per-kind entry bounds of the need, kept for one set of kind tables.
  [[nodiscard]] std::span<const std::uint64_t> entries(std::span<const vey_shader_common::KindRow> kinds,
                                                      std::span<const vey_shader_common::MountGroupRow> groups,
                                                      std::uint64_t install_number);

  [[nodiscard]] const gpu_tables::Table& decisions() const { return decisions_; }
  [[nodiscard]] const gpu_tables::Table& poses() const { return poses_; }
  [[nodiscard]] const gpu_tables::Table& block_counts() const { return block_counts_; }
  [[nodiscard]] const gpu_tables::Table& buckets() const { return buckets_; }
  [[nodiscard]] const gpu_tables::Table& demand() const { return demand_; }
  [[nodiscard]] std::uint64_t demand_words() const { return demand_words_; }
  [[nodiscard]] std::uint64_t install_number() const { return install_number_; }
  [[nodiscard]] const readback::Readbacks<readback::Uploads>& ring() const { return ring_; }

  [[nodiscard]] const pass::CallLog& log() const { return log_; }

 private:
  using Layouts = CullLayouts;
  CullPass(Layouts layouts, Kernels kernels, readback::Readbacks<readback::Uploads> ring, gpu_tables::Table decisions, gpu_tables::Table poses,
           gpu_tables::Table block_counts, gpu_tables::Table buckets, gpu_tables::Table demand);

  pass::CallLog log_;
  Layouts layouts_;
  Kernels kernels_;
  readback::Readbacks<readback::Uploads> ring_;
  gpu_tables::Table decisions_;
  gpu_tables::Table poses_;
  gpu_tables::Table block_counts_;
  gpu_tables::Table buckets_;
  gpu_tables::Table demand_;
  std::uint64_t demand_words_ = 0;
  std::uint64_t install_number_ = 0;
  AimClock aim_;
  std::vector<std::uint64_t> entries_;
  std::optional<std::uint64_t> entries_install_;
  readback::DemandMerge merge_;
};

}  // namespace vey_render::cull
