/*
 * Drives the GPU cull of a frame: changed scene rows go into the scene's tables, a chain of
 * compute kernels culls and compacts each view's objects, and the demand words are copied into a
 * read-back ring. The preparing step must come first, since it sizes the tables, resets the demand
 * and sets how many words the read-back copies. The decision, pose, block count and bucket tables
 * are shared by all views, so one view's contents give way to the next one's. Only the aim clock,
 * the cached entry bounds and the demand state carry over on the CPU side.
 */
#include "vey-render/src/cull/pass.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/scene/scene.hpp"
#include "vey-render/src/wide_count.hpp"

namespace vey_render::cull {

namespace {

namespace vk = vey_render::vk;
namespace sc = vey_shader_common;
using vk::BindingType;
using vk::BufferUsage::kCopyDst;
using vk::BufferUsage::kCopySrc;
using vk::BufferUsage::kStorage;


// Copy sources too, so the tables can be read back to be checked.
constexpr gpu_tables::TableDescriptor kDecisions{kDecisionsLabel, sizeof(sc::CullDecision), kStorage | kCopySrc};
constexpr gpu_tables::TableDescriptor kPoses{kPosesLabel, sizeof(sc::Pose), kStorage | kCopySrc};
// A copy destination because record clears it with the encoder before each view's kernels run.
constexpr gpu_tables::TableDescriptor kBlockCounts{kBlockCountsLabel, 4, kStorage | kCopyDst | kCopySrc};
constexpr gpu_tables::TableDescriptor kBuckets{kBucketsLabel, sizeof(sc::CullBucket), kStorage | kCopySrc};
// A copy destination for the reset in prepare, and a copy source for read_back.
constexpr gpu_tables::TableDescriptor kDemand{kDemandLabel, 4, kStorage | kCopyDst | kCopySrc};

// Saturates instead of truncating: 2^32 + 5 becomes 2^32 − 1, where a plain cast would give 5.
std::uint32_t capped(std::uint64_t n) { return static_cast<std::uint32_t>(std::min(n, kU32MaxWide)); }
// Rounds up: 64 objects make 1 block, 65 make 2.
std::uint64_t blocks_of(std::uint64_t objects) { return (objects + kBlock - 1) / kBlock; }
// A workgroup has as many invocations as a block has objects, so the block count is also the
// workgroup count.
std::uint32_t groups_of(std::uint64_t count) { return capped(blocks_of(count)); }
// Rounds up like blocks_of, but counts walks: 15,000 objects are 235 blocks, which take 30
// workgroups of 8.
std::uint32_t walk_groups_of(std::uint64_t count) { return capped((count + kWalkWorkgroup - 1) / kWalkWorkgroup); }

// An overflowing product becomes the largest 64-bit value, so a size request can't shrink by
// wrapping.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

vk::BindGroupLayout layout(const vk::Device& device, std::string_view label, std::vector<vk::BindGroupLayoutEntry> entries) {
  return device.create_bind_group_layout({std::string(label), std::move(entries)});
}

// Views the record's own memory without a copy, so the record must live until the bytes have been
// used.
template <class T>
std::span<const std::byte> bytes_of(const T& record) {
  return std::as_bytes(std::span<const T, 1>(&record, 1));
}

// The records of one upload list written into a temporary buffer and copied to their slots.
template <class Record>
pass::Done upload_list(const pass::ContextView& context, vk::ComputePass& pass, const vk::BindGroupLayout& layout,
                           const vk::ComputePipeline& kernel, std::span<const Record> records, const vk::Buffer& table,
                           std::vector<binding::TrackedBuffer>& held) {
  if (records.empty()) return {};
  auto buffer = VEY_TRY(binding::holding(context, kUploadsLabel, kStorage, memory::Subsystem::Mesh,
                                         std::as_bytes(records)));
  // Binding 0 is the list the kernel reads and binding 1 the table it writes, as in the "scene
  // uploads" layout.
  auto group = binding::group(context.device, kUploadsLabel, layout, {binding::whole(buffer.get()), binding::whole(table)});
  pass.set_pipeline(kernel);
  pass.set_bind_group(0, group);
  pass.dispatch(groups_of(records.size()));
  // The caller holds the temporary buffer until after its compute pass has ended.
  held.push_back(std::move(buffer));
  return {};
}

}  // namespace

sc::CullParams cull_params(const CullView& view, const SceneTables& scene, const MeshTables& mesh) {
  sc::CullParams p = sc::CullParams::make(view.view, capped(scene.ship_rows), capped(scene.placed_rows),
                                          capped(scene.missile_rows), capped(mesh.tier_rows),
                                          mesh_distance_bias(view.mesh_distance), mesh.installed_kinds);
  // CullParams::make takes no near objects, so their words are filled in afterwards: `first` in
  // guard and `fields` in reserved, near_a at index 0 and near_b at index 1.
  p.guard[0] = view.near_a.first;
  p.guard[1] = view.near_b.first;
  p.reserved[0] = view.near_a.fields;
  p.reserved[1] = view.near_b.fields;
  return p;
}

// The map iterates by key, which gives the slot order. Each record carries its slot, since its
// place in the list says nothing about its place in the table.
std::vector<sc::ShipUpload> uploads(const std::map<std::uint32_t, sc::ShipRow>& rows) {
  std::vector<sc::ShipUpload> out;
  out.reserve(rows.size());
  for (const auto& [slot, row] : rows) out.push_back(sc::ShipUpload{row, slot, {}});
  return out;
}

std::vector<sc::PlacedUpload> uploads(const std::map<std::uint32_t, scene::PlacedRow>& rows) {
  std::vector<sc::PlacedUpload> out;
  out.reserve(rows.size());
  for (const auto& [slot, row] : rows) out.push_back(sc::PlacedUpload{row, slot, {}});
  return out;
}

sc::AimParams AimClock::step(std::uint64_t tick, float fraction, std::uint32_t part_count) {
  float elapsed = 0.0f;
  // Counter 0 means that no step was taken yet, so the stored tick and fraction hold no render
  // time and elapsed stays 0.
  if (counter_ != 0) {
    // The unsigned difference is read as signed, so a tick that went back gives a negative number
    // instead of a huge one. From tick 100, fraction 0.75 to tick 102, fraction 0.25 it is 2 − 0.5
    // = 1.5 ticks, or 0.075 seconds at 0.05 seconds a tick.
    const double ticks = static_cast<double>(static_cast<std::int64_t>(tick - tick_)) +
                         (static_cast<double>(fraction) - static_cast<double>(fraction_));
    elapsed = ticks > 0.0 ? static_cast<float>(ticks * 0.05) : 0.0f;
  }
  // Wraps to 1, because a counter of 0 would make the next step pass for the first one and lose
  // its elapsed time.
  counter_ = counter_ == std::numeric_limits<std::uint32_t>::max() ? 1 : counter_ + 1;
  tick_ = tick;
  fraction_ = fraction;
  return sc::AimParams{elapsed, counter_, part_count, 0};
}

CullPass::CullPass(Layouts layouts, Kernels kernels, readback::Readbacks<readback::Uploads> ring, gpu_tables::Table decisions,
                   gpu_tables::Table poses, gpu_tables::Table block_counts, gpu_tables::Table buckets, gpu_tables::Table demand)
    : layouts_(std::move(layouts)), kernels_(std::move(kernels)), ring_(std::move(ring)),
      decisions_(std::move(decisions)), poses_(std::move(poses)), block_counts_(std::move(block_counts)),
      buckets_(std::move(buckets)), demand_(std::move(demand)) {}

CullLayouts CullLayouts::make(const vk::Device& device) {
  // The binding numbers follow the order in which record and upload_list name their buffers; a
  // change here needs the same change there. The three culling kernels see the scene's rows as
  // read-only.
  return CullLayouts{
      layout(device, "cull view",
             {{0, BindingType::Uniform}, {1, BindingType::Uniform}, {2, BindingType::Storage}, {3, BindingType::Storage},
              {4, BindingType::Storage}, {5, BindingType::Storage}}),
      layout(device, "cull scene",
             {{0, BindingType::ReadOnlyStorage}, {1, BindingType::ReadOnlyStorage}, {2, BindingType::ReadOnlyStorage},
              {3, BindingType::ReadOnlyStorage}}),
      layout(device, "cull parts",
             {{0, BindingType::Uniform}, {1, BindingType::ReadOnlyStorage}, {2, BindingType::ReadOnlyStorage},
              {3, BindingType::Storage}, {4, BindingType::ReadOnlyStorage}}),
      layout(device, "cull kinds",
             {{0, BindingType::ReadOnlyStorage}, {1, BindingType::ReadOnlyStorage}, {2, BindingType::ReadOnlyStorage},
              {3, BindingType::ReadOnlyStorage}, {4, BindingType::Storage}, {5, BindingType::Storage},
              {6, BindingType::Storage}}),
      layout(device, "scene uploads", {{0, BindingType::ReadOnlyStorage}, {1, BindingType::Storage}}),
  };
}

Kernels kernels_of(const CullLayouts& layouts, pass::Jobs& jobs) {
  return Kernels(jobs, [&](Kernel k) -> std::vector<vk::BindGroupLayout> {
    switch (k) {
      case Kernel::upload_ships:
      case Kernel::upload_placed: return {layouts.uploads};
      case Kernel::cull_ships:
      case Kernel::cull_placed:
      case Kernel::cull_missiles: return {layouts.view, layouts.scene, layouts.kinds};
      // The remaining kernels take the parts in group 1. Groups 0 and 2 are the same as for the
      // culling kernels, so record can bind all nine alike. A kernel added to the enum lands here
      // unless it gets its own case.
      default: return {layouts.view, layouts.parts, layouts.kinds};
    }
  });
}

pass::Made<CullPass> CullPass::make(const pass::ContextView& context, pass::Jobs& jobs) {
  CullLayouts layouts = CullLayouts::make(context.device);
  auto ring = VEY_TRY(readback::Readbacks<readback::Uploads>::make(context, readback::kDemandLabel,
                                                                   memory::Subsystem::Mesh, readback::kDemandFirstSize));
  // One row is enough to have a buffer; prepare grows the tables to the frame's need before they
  // are used.
  auto decisions = VEY_TRY(gpu_tables::shared_buffer(context, kDecisions, 1));
  auto poses = VEY_TRY(gpu_tables::shared_buffer(context, kPoses, 1));
  auto block_counts = VEY_TRY(gpu_tables::shared_buffer(context, kBlockCounts, 1));
  auto buckets = VEY_TRY(gpu_tables::shared_buffer(context, kBuckets, 1));
  auto demand = VEY_TRY(gpu_tables::shared_buffer(context, kDemand, 1));
  // The jobs go in only once nothing more can be refused, so a refused pass leaves none behind.
  Kernels kernels = kernels_of(layouts, jobs);
  CullPass pass(std::move(layouts), std::move(kernels), std::move(ring), std::move(decisions), std::move(poses),
                std::move(block_counts), std::move(buckets), std::move(demand));
  pass.log_.note("make");
  return pass;
}

std::optional<readback::Demand> CullPass::drain_demand() {
  log_.note("drain_demand");
  ring_.drain(merge_);
  return merge_.take();
}

std::span<const std::uint64_t> CullPass::entries(std::span<const sc::KindRow> kinds,
                                                 std::span<const sc::MountGroupRow> groups,
                                                 std::uint64_t install_number) {
  // The install number is empty before the first call, so that call computes the bounds even for
  // install number 0. The returned span points into entries_ and holds until a later call rebuilds
  // it.
  if (entries_install_ != install_number || entries_.size() != kinds.size()) {
    entries_ = entries_per_kind(kinds, groups);
    entries_install_ = install_number;
  }
  return entries_;
}

pass::Done CullPass::prepare(const pass::ContextView& context, const CullNeed& need, const MeshTables& mesh) {
  log_.note("prepare", need.instances);
  const std::uint64_t objects = need.objects();
  const std::uint64_t tier_rows = std::min(mesh.tier_rows, kU32MaxWide);
  const std::uint64_t kind_rows = std::min(mesh.kind_rows, kU32MaxWide);
  // The first refusal returns at once. Tables grown before it stay grown, while the noted word
  // count and install number keep their previous values and the demand is not reset.
  VEY_TRY(grow(context, decisions_, kDecisions, objects));
  VEY_TRY(grow(context, poses_, kPoses, objects));
  // One counter per block and tier row: 1,000 objects are 16 blocks, which with 40 tier rows need
  // 640 counters.
  VEY_TRY(grow(context, block_counts_, kBlockCounts, saturating_mul(blocks_of(objects), tier_rows)));
  VEY_TRY(grow(context, buckets_, kBuckets, tier_rows));
  VEY_TRY(grow(context, demand_, kDemand, kind_rows));
  // Four bytes per installed kind. The fallback's word lies behind these and is not read back.
  VEY_TRY(ring_.grow(context, std::uint64_t{mesh.installed_kinds} * 4));
  // Noted for read_back, which gets no mesh tables; the install number goes along with the copy to
  // tell which set of kinds its words are indexed by.
  demand_words_ = mesh.installed_kinds;
  install_number_ = mesh.install_number;
  // Covers every kind row, the fallback's included, unlike the read-back.
  const std::vector<std::uint32_t> none(kind_rows, std::numeric_limits<std::uint32_t>::max());
  if (!none.empty()) context.device.queue().write_buffer(demand_.get(), 0, std::as_bytes(std::span(none)));
  return {};
}

pass::Done CullPass::upload(const pass::ContextView& context, vk::CommandEncoder& encoder, scene::SceneHandle& scene,
                                scene::PendingRows& rows, const ReadyKernels& kernels) {
  log_.note("upload ships", rows.ships.size());
  log_.note("upload placed", rows.placed.size());
  const scene::Scene* tables = scene.scene();
  if (!tables || rows.empty()) {
    rows = {};
    return {};
  }
  std::vector<binding::TrackedBuffer> held;
  auto pass = encoder.begin_compute_pass(kUploadsLabel);
  const auto ships = uploads(rows.ships);
  auto done = upload_list<sc::ShipUpload>(context, pass, layouts_.uploads, kernels[Kernel::upload_ships], ships,
                                          tables->ship_table().get(), held);
  if (done) {
    // Cleared before the placed rows are tried: if those are refused, the next call doesn't upload
    // the ships again.
    rows.ships.clear();
    const auto placed = uploads(rows.placed);
    done = upload_list<sc::PlacedUpload>(context, pass, layouts_.uploads, kernels[Kernel::upload_placed], placed,
                                         tables->placed_table().get(), held);
    if (done) rows.placed.clear();
  }
  // Reached after a refusal too. Errors are kept in `done` instead of returned at once, so that
  // the compute pass is ended on every path.
  pass.end();
  return done;
}

void CullPass::record(const vk::Device& device, const vk::Queue& queue, vk::CommandEncoder& encoder,
                      const ReadyKernels& kernels, const CullView& view, const MeshTables& mesh,
                      const SceneTables& scene, bool first, std::uint64_t tick, float fraction) {
  const sc::CullParams params = cull_params(view, scene, mesh);
  queue.write_buffer(view.params, 0, bytes_of(params));
  // Later views of the scene get 0 parts, which skips the aim kernel, and they leave the clock
  // alone; otherwise turrets would step once per view.
  const std::uint32_t part_count = first ? scene.part_count : 0;
  if (first) queue.write_buffer(scene.aim_params, 0, bytes_of(aim_.step(tick, fraction, scene.part_count)));

  // Each count fits 32 bits, but the sum of three may not, so it is taken in 64 bits and capped
  // again below.
  const std::uint64_t objects = std::uint64_t{params.ship_count} + params.placed_count + params.missile_count;
  const std::uint64_t blocks = blocks_of(std::min(objects, kU32MaxWide));
  // Clears only the counters this view's blocks and tier rows span: 16 blocks × 40 tier rows × 4
  // bytes = 2,560 bytes. The table's size is the upper limit, so the clear stays inside the
  // buffer.
  const std::uint64_t cleared = std::min(saturating_mul(blocks, params.tier_rows) * 4, block_counts_.size());
  if (cleared > 0) encoder.clear_buffer(block_counts_.get(), 0, cleared);

  using binding::whole;
  auto view_group = binding::group(device, "cull view", layouts_.view,
                                   {whole(view.uniform), whole(view.params), whole(decisions_.get()), whole(poses_.get()),
                                    whole(block_counts_.get()), whole(buckets_.get())});
  auto scene_group = binding::group(device, "cull scene", layouts_.scene,
                                    {whole(scene.ships), whole(scene.placed), whole(scene.missiles), whole(scene.chains)});
  auto parts_group = binding::group(device, "cull parts", layouts_.parts,
                                    {whole(scene.aim_params), whole(scene.part_bases), whole(scene.part_targets),
                                     whole(scene.parts), whole(mesh.arcs)});
  auto kinds_group = binding::group(device, "cull kinds", layouts_.kinds,
                                    {whole(mesh.kinds), whole(mesh.tiers), whole(mesh.groups), whole(mesh.poses),
                                     whole(demand_.get()), whole(mesh.draws), whole(mesh.visible)});

  std::optional<vk::TimestampWrites> stamps;
  // The start and end stamps belong to the single pass. With kernel_times set, that pass isn't
  // opened, and each kernel opens and stamps its own.
  if (view.timing && !view.kernel_times) stamps = view.timing->writes(kCullStartSlot, kCullEndSlot);
  std::optional<vk::ComputePass> one_pass;
  if (!view.kernel_times) one_pass.emplace(encoder.begin_compute_pass(kCullPassLabel, std::move(stamps)));
  // Groups 0 and 2 stay for every kernel; group 1 is the scene's rows for the three culling
  // kernels and its parts for the rest.
  const auto run = [&](Kernel k, const vk::BindGroup& group_1, std::uint32_t workgroups) {
    std::optional<vk::ComputePass> own;
    if (view.kernel_times) {
      // The slots follow the enum, upload kernels included: aim has the value 5 and writes slots
      // 10 and 11. Slots 0 to 3 stay unwritten here.
      const auto slot = 2 * static_cast<std::uint32_t>(k);
      own.emplace(encoder.begin_compute_pass(kCullPassLabel, vk::TimestampWrites{*view.kernel_times, slot, slot + 1}));
    }
    vk::ComputePass& pass = own ? *own : *one_pass;
    pass.set_pipeline(kernels[k]);
    pass.set_bind_group(0, view_group);
    pass.set_bind_group(1, group_1);
    pass.set_bind_group(2, kinds_group);
    pass.dispatch(workgroups);
    if (own) own->end();
  };
  // For kernels with one invocation per item. A count of 0 records nothing, so an empty table or a
  // later view's aim costs no dispatch.
  const auto dispatch = [&](Kernel k, const vk::BindGroup& group_1, std::uint64_t count) {
    if (count != 0) run(k, group_1, groups_of(count));
  };
  // For kernels whose invocations each walk a whole block or tier row; the count is in walks, not
  // in objects.
  const auto walk = [&](Kernel k, std::uint64_t count) {
    if (count != 0) run(k, parts_group, walk_groups_of(count));
  };
  dispatch(Kernel::cull_ships, scene_group, params.ship_count);
  dispatch(Kernel::cull_placed, scene_group, params.placed_count);
  dispatch(Kernel::cull_missiles, scene_group, params.missile_count);
  dispatch(Kernel::aim, parts_group, part_count);
  // Blocks and tier rows are separate walk counts: 16 blocks take 2 workgroups, 40 tier rows take
  // 5.
  walk(Kernel::count, blocks);
  walk(Kernel::scan, params.tier_rows);
  // Runs for a view without objects too. Its neighbours scan and place_draws also depend on the
  // mesh tables alone, so such a view skips only the culls, count and scatter, and aim if it has
  // no parts.
  run(Kernel::bases, parts_group, 1);
  dispatch(Kernel::place_draws, parts_group, mesh.draw_records);
  walk(Kernel::scatter, blocks);
  if (one_pass) one_pass->end();
}

void CullPass::read_back(vk::CommandEncoder& encoder) {
  // Before the first prepare the word count is 0 and nothing is copied. With 300 installed kinds
  // it is 1,200 bytes, limited to what the table holds.
  const std::uint64_t bytes = std::min(demand_words_ * 4, demand_.size());
  if (bytes == 0) return;
  ring_.map_on_submit(encoder, bytes, readback::Uploads{install_number_}, demand_.get(), bytes);
}

}  // namespace vey_render::cull
