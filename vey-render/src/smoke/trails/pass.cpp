/*
 * Advances a scene's smoke trails on the GPU. Each recording grows the pool towards the missile
 * table, measures what the buffers can really serve, writes the parameters and runs four kernels
 * in one compute pass. The measured sizes drive everything after them: the parameters, the direct
 * workgroup counts and the live ring count that the sprites read. A refused growth therefore
 * shrinks the work instead of stopping it. The last time is kept with the scene, while the warning
 * flag and bind groups belong to the pass.
 */
#include "vey-render/src/smoke/trails/pass.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-render/src/gpu_tables/grow_table.hpp"

namespace vey_render::smoke::trails {

VEY_LOG_TARGET("vey_render::smoke::trails");

namespace {

namespace sc = vey_shader_common;
using vk::BindingType;

constexpr std::uint32_t kMaxWorkgroups = 65535;
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Clamps instead of wrapping: 4,294,967,296 becomes 4,294,967,295, not 0.
std::uint32_t saturated(std::uint64_t n) { return static_cast<std::uint32_t>(std::min(n, kU32Max)); }
std::uint64_t ceil64(std::uint64_t n) { return n / 64 + (n % 64 != 0 ? 1 : 0); }

std::uint64_t rows_of(const gpu_tables::Table& table, std::uint64_t row_bytes) { return table.size() / row_bytes; }

// A type's position in the list is its binding number, so the buffer arrays in `record` must keep
// the same order.
vk::BindGroupLayout layout(const vk::Device& device, std::string_view label, std::vector<BindingType> types) {
  std::vector<vk::BindGroupLayoutEntry> entries;
  for (std::uint32_t i = 0; i < types.size(); ++i) entries.push_back({i, types[i]});
  return device.create_bind_group_layout({std::string(label), std::move(entries)});
}

}  // namespace

PoolSizes usable_sizes(const Pool& pool, std::uint64_t missile_rows) {
  // The smallest buffer decides, since growth can stop halfway. A ring takes 32 joints of 32
  // bytes, hence 1,024, and a ring block word covers 64 rings. With 256 rings but joints for 128,
  // the result is 128.
  const std::uint64_t rings = std::min({rows_of(pool.rings, kRings.row_bytes), pool.joints.size() / 1024,
                                        rows_of(pool.free_list, 4), rows_of(pool.ring_blocks, 4) * 64});
  // Slot blocks take 8 bytes per 64 owners: 100 missile rows get 16 bytes, which serve 128, so the
  // missile rows stay the limit.
  const std::uint64_t owners =
      std::min({missile_rows, rows_of(pool.owners, 4), rows_of(pool.wants, 4), pool.slot_blocks.size() / 8 * 64});
  return PoolSizes{saturated(rings), saturated(owners)};
}

float trail_dt(const std::optional<view::RenderTime>& last, view::RenderTime now) {
  if (!last) return 0.0f;
  // Subtracting as unsigned and reading the result as signed keeps the step right when the tick
  // wraps: from 4,294,967,295 to 0 is 1 tick.
  const auto ticks =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(now.tick) - static_cast<std::uint32_t>(last->tick));
  // The fraction difference may be negative and is made up by the ticks: from 10.75 to 11.25 is
  // (-0.5 + 1) × 0.05 = 0.025.
  return ((now.fraction - last->fraction) + static_cast<float>(ticks)) * 0.05f;
}

sc::TrailParams trail_params(view::RenderTime time, float dt, PoolSizes sizes,
                             const std::array<std::uint32_t, 32>& smoke) {
  sc::TrailParams p{};
  p.tick = static_cast<std::uint32_t>(time.tick);
  p.fraction = time.fraction;
  p.dt = dt;
  p.rings = sizes.rings;
  p.owners = sizes.owners;
  std::copy(smoke.begin(), smoke.end(), p.smoke);
  return p;
}

pass::Done grow(const pass::ContextView& context, Pool& pool, std::uint64_t missile_rows) {
  const std::uint64_t n = missile_rows;
  // Every step returns on refusal, leaving the later tables at their old size; `usable_sizes`
  // evens that out.
  VEY_TRY(gpu_tables::grow_table(context, pool.owners, kOwners, n));
  VEY_TRY(gpu_tables::grow(context, pool.wants, kScratch, n));
  VEY_TRY(gpu_tables::grow(context, pool.slot_blocks, kScratch, 2 * ceil64(n)));
  // Two rings are asked for each missile row, 200 for 100, up to `kMaxRings`. The test keeps the
  // doubling from overflowing.
  const std::uint64_t twice = n > kU32Max ? kU32Max : 2 * n;
  VEY_TRY(gpu_tables::grow_table(context, pool.rings, kRings, std::min(twice, kMaxRings)));
  // Read back from the table rather than from the request, so joints, free list and blocks match
  // the rings actually held.
  const std::uint64_t held = saturated(rows_of(pool.rings, kRings.row_bytes));
  // 2^27 rings × 32 joints is 2^32, one more than 32 bits can hold, so from there on the count
  // saturates.
  const std::uint64_t joint_rows = held >= (std::uint64_t{1} << 27) ? kU32Max : held * kJointsPerRing;
  VEY_TRY(gpu_tables::grow_table(context, pool.joints, kJoints, joint_rows));
  VEY_TRY(gpu_tables::grow(context, pool.free_list, kScratch, held));
  VEY_TRY(gpu_tables::grow(context, pool.ring_blocks, kScratch, ceil64(held)));
  return {};
}

std::array<std::uint32_t, kDirectKernels> workgroups(PoolSizes sizes) {
  // One free word covers 32 rings. With 256 rings and 100 owners there are 8 words, making 1
  // group, plus 2 groups for the owners: the sweep gets 3. The array follows the kernel order,
  // sweep then admit.
  const std::uint64_t free_words = sizes.rings / 32 + (sizes.rings % 32 != 0 ? 1 : 0);
  return {saturated(ceil64(free_words) + ceil64(sizes.owners)), 1};
}

TrailLayouts TrailLayouts::make(const vk::Device& device) {
  constexpr BindingType rw = BindingType::Storage;
  constexpr BindingType ro = BindingType::ReadOnlyStorage;
  return TrailLayouts{
      layout(device, kUniformsLabel, {BindingType::Uniform, BindingType::Uniform}),
      layout(device, kPoolLabel, {rw, rw, rw, rw, rw, rw, rw, rw, rw, rw, rw}),
      layout(device, kMirrorLabel, {ro, ro, ro}),
  };
}

namespace {
// Each buffer bound whole, as a kept group takes them.
template <std::size_t N>
std::array<binding::Resource, N> wholes(const std::array<const vk::Buffer*, N>& buffers) {
  std::array<binding::Resource, N> resources;
  for (std::size_t i = 0; i < N; ++i) resources[i] = binding::whole(*buffers[i]);
  return resources;
}
}  // namespace

pass::Made<TrailsPass> TrailsPass::make(const pass::ContextView& context, pass::Jobs& jobs) {
  TrailLayouts layouts = TrailLayouts::make(context.device);
  // All four kernels get the same three layouts, which is why `record` can bind one set of groups
  // for each of them.
  Kernels kernels(jobs, [&](Kernel) -> std::vector<vk::BindGroupLayout> {
    return {layouts.uniforms, layouts.pool, layouts.mirror};
  });
  TrailsPass pass(std::move(layouts), std::move(kernels));
  pass.log_.note("make");
  return pass;
}

void TrailsPass::record(const pass::ContextView& context, vk::CommandEncoder& encoder, SceneTrails& trails,
                        const MirrorTables& tables, view::RenderTime time, const vey_shader_common::View& view,
                        const std::array<std::uint32_t, 32>& smoke, timing::ViewTiming* timing) {
  log_.note("record", time.tick);
  const auto kernels = kernels_.ready();
  // Leaving here keeps the last time and live ring count untouched, so the next full recording
  // takes a step across the whole gap.
  if (!kernels || tables.missile_rows == 0) return;
  auto pool = trails.pool().borrow();

  if (auto grown = grow(context, *pool, tables.missile_rows); !grown && !warned_) {
    VEY_WARN(kGrowthRefused, "error"_f = vey_common::error::json(grown.error()));
    warned_ = true;
  }
  const PoolSizes sizes = usable_sizes(*pool, tables.missile_rows);

  // The step must be taken before the new time is stored, or it would come out as 0.
  const float dt = trail_dt(trails.last_time(), time);
  trails.set_last_time(time);
  // This is the pool's usable size, not the number of rings that missiles occupy.
  trails.set_live_rings(sizes.rings);

  const sc::TrailParams params = trail_params(time, dt, sizes, smoke);
  context.device.queue().write_buffer(trails.params(), 0, std::as_bytes(std::span(&params, 1)));
  context.device.queue().write_buffer(trails.view(), 0, std::as_bytes(std::span(&view, 1)));
  // Recorded ahead of the compute pass, so the kernels start from a zeroed histogram each time.
  encoder.clear_buffer(trails.histogram());

  const std::array<const vk::Buffer*, 2> uniforms{&trails.params(), &trails.view()};
  const std::array<const vk::Buffer*, 11> pool_buffers{
      &pool->rings.get(),       &pool->joints.get(),      &pool->owners.get(),    &trails.histogram(),
      &pool->wants.get(),       &pool->free_list.get(),   &pool->ring_blocks.get(), &pool->slot_blocks.get(),
      &trails.counts(),         &trails.dispatch(),       &trails.steps()};
  const std::array<const vk::Buffer*, 3> mirror{&tables.missiles, &tables.chains, &tables.kinds};
  const auto& uniforms_group = uniforms_group_.get(context.device, kUniformsLabel, layouts_.uniforms, wholes(uniforms));
  const auto& pool_group = pool_group_.get(context.device, kPoolLabel, layouts_.pool, wholes(pool_buffers));
  const auto& mirror_group = mirror_group_.get(context.device, kMirrorLabel, layouts_.mirror, wholes(mirror));

  std::optional<vk::TimestampWrites> stamps;
  if (timing) stamps = timing->writes(kTimingStartSlot, kTimingEndSlot);
  auto compute = encoder.begin_compute_pass(kPassLabel, std::move(stamps));
  const auto use = [&](Kernel k) {
    compute.set_pipeline((*kernels)[k]);
    compute.set_bind_group(0, uniforms_group);
    compute.set_bind_group(1, pool_group);
    compute.set_bind_group(2, mirror_group);
  };
  const auto counts = workgroups(sizes);
  for (std::size_t k = 0; k < counts.size(); ++k) {
    // Only the sweep can have a count of 0, when no rings and no owners are usable.
    if (counts[k] == 0) continue;
    use(static_cast<Kernel>(k));
    // FIXME: past 4,194,240 missile rows the owner kernels would ask for more workgroups than a
    // device runs; the rows beyond get no trail.
    compute.dispatch(std::min(counts[k], kMaxWorkgroups));
  }
  use(Kernel::assign);
  // Assign and step take their group counts from a buffer the kernels bind as storage, so they
  // must follow the direct kernels. The constants are word indices; times 4 makes them byte
  // offsets.
  compute.dispatch_indirect(trails.dispatch(), 4 * sc::kTrailAssignDispatch);
  use(Kernel::step);
  compute.dispatch_indirect(trails.dispatch(), 4 * sc::kTrailStepDispatch);
  compute.end();
}

}  // namespace vey_render::smoke::trails
