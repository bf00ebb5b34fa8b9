/*
 * Records the frame's missile work as two compute passes. The first walks the ledger's plan: each
 * entry's pending rows and patches are uploaded, and simulation steps are gathered into as few
 * dispatches as the uploads between them allow. The second sums the volleys, unless the last step
 * dispatch did so, and latches rounds from the firing table. Both passes share one uniform buffer,
 * in which every planned step has a slot and a final slot serves the second pass. At the end the
 * ledger advances to the frame's tick, the sums are queued for read-back and the blast count goes
 * back to the mirror.
 */
#include "vey-render/src/missiles/pass.hpp"

#include <algorithm>
#include <limits>

#include "vey-common/src/error/try.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/binding/group.hpp"
#include <cstring>

#include "vey-render/src/vk/limits.hpp"

namespace vey_render::missiles {

VEY_LOG_TARGET("vey_render::missiles");

namespace {

namespace sc = vey_shader_common;
using vk::BindingType;
using vk::BufferUsage::kCopyDst;
using vk::BufferUsage::kStorage;

constexpr std::uint64_t kParamsBytes = sizeof(sc::MirrorParams);
constexpr std::uint32_t kLanes = 32;  // round latches per firing row

vk::BindGroupLayout layout(const vk::Device& device, std::string_view label,
                           std::vector<vk::BindGroupLayoutEntry> entries) {
  return device.create_bind_group_layout({std::string(label), std::move(entries)});
}

// Caps at the 32-bit maximum instead of wrapping to a small number.
std::uint32_t saturated(std::uint64_t n) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

// The upload records of a batch, in slot order.
template <class Row, class Upload>
std::vector<Upload> uploads_of(const std::map<std::uint32_t, Row>& rows) {
  std::vector<Upload> out;
  out.reserve(rows.size());
  for (const auto& [slot, row] : rows) out.push_back(Upload{row, slot, {}});
  return out;
}

}  // namespace

MissileLayouts MissileLayouts::make(const vk::Device& device) {
  // The entries marked `true` are the uniforms that take an offset in `set_bind_group`, so one
  // group serves every params slot. The binding numbers here follow the order in which `record`
  // lists its buffers.
  return MissileLayouts{
      layout(device, "mirror uploads", {{0, BindingType::ReadOnlyStorage}, {1, BindingType::Storage}}),
      layout(device, "mirror patches",
             {{0, BindingType::ReadOnlyStorage}, {1, BindingType::Storage}, {2, BindingType::Storage}}),
      layout(device, "missile mirror",
             {{0, BindingType::Uniform, true},
              {1, BindingType::Storage},
              {2, BindingType::ReadOnlyStorage},
              {3, BindingType::ReadOnlyStorage},
              {4, BindingType::Storage},
              {5, BindingType::Storage}}),
      layout(device, "mirror ships", {{0, BindingType::ReadOnlyStorage}}),
      layout(device, "round latch",
             {{0, BindingType::Uniform, true},
              {1, BindingType::ReadOnlyStorage},
              {2, BindingType::ReadOnlyStorage},
              {3, BindingType::Storage}}),
  };
}

std::vector<sc::MirrorParams> params_of(std::span<const ledger::Dispatch> plan, view::RenderTime time,
                                        std::uint32_t missile_rows, std::uint32_t chain_rows,
                                        std::uint32_t firing_rows) {
  // Yields one slot per `Step` entry, in plan order, and one more that repeats the last step's
  // tick. Steps at ticks 100 and 101 give slots with 100, 101 and 101; a plan without steps gives
  // a single slot at the current tick. `record` relies on this order to find a slot by counting
  // steps.
  std::vector<sc::MirrorParams> slots;
  const auto now = static_cast<std::uint32_t>(time.tick);
  const sc::MirrorParams base{0, now, time.fraction, missile_rows, chain_rows, firing_rows, 0, 0};
  std::uint32_t last = now;
  for (const ledger::Dispatch& d : plan) {
    if (d.kind != ledger::Dispatch::Kind::Step) continue;
    sc::MirrorParams p = base;
    p.tick = d.wrapping;
    last = d.wrapping;
    slots.push_back(p);
  }
  sc::MirrorParams second = base;
  second.tick = last;
  slots.push_back(second);
  return slots;
}

std::uint64_t params_stride(std::uint64_t alignment) {
  // An alignment of 0 is taken as 1 to avoid dividing by zero. The size is rounded up to a
  // multiple: at an alignment of 256, any size from 1 to 256 bytes gives a stride of 256.
  const std::uint64_t a = alignment == 0 ? 1 : alignment;
  return (kParamsBytes + a - 1) / a * a;
}

// Rounds up to groups of 64 threads: 64 threads need one group, 65 need two and 0 need none.
std::uint32_t workgroups_of(std::uint64_t threads) { return saturated((threads + 63) / 64); }

pass::Made<MissilePass> MissilePass::make(const pass::ContextView& context, pass::Jobs& jobs) {
  MissileLayouts layouts = MissileLayouts::make(context.device);
  // The order of the layouts returned for a kernel is the group index `record` binds them at. The
  // kernels are built before `layouts` is moved into the pass.
  Kernels kernels(jobs, [&](Kernel k) -> std::vector<vk::BindGroupLayout> {
    switch (k) {
      case Kernel::upload_missiles:
      case Kernel::upload_chains:
      case Kernel::upload_members: return {layouts.uploads};
      case Kernel::patch_missiles: return {layouts.patches};
      case Kernel::step:
      case Kernel::sum_volleys: return {layouts.mirror, layouts.ships};
      case Kernel::latch_rounds: return {layouts.latch, layouts.ships};
    }
    return {};
  });
  vk::Buffer step_groups = context.device.create_buffer({std::string(kStepGroupsLabel), 4, kStorage});
  MissilePass pass(std::move(layouts), std::move(kernels), std::move(step_groups));
  pass.log_.note("make");
  return pass;
}

void MissilePass::dispatch(vk::ComputePass& pass, std::uint64_t threads) {
  const std::uint32_t groups = workgroups_of(threads);
  if (groups > kMaxWorkgroups) {
    // Only the first clamp logs a warning; later ones just raise the count, so a lasting overload
    // does not flood the log.
    if (clamped_ == 0) VEY_WARN(kDispatchClamped, "workgroups"_f = groups);
    ++clamped_;
  }
  pass.dispatch(std::min(groups, kMaxWorkgroups));
}

pass::Done MissilePass::record(const pass::ContextView& context, vk::CommandEncoder& encoder,
                               const ReadyKernels* kernels, Mirror& mirror, const vk::Buffer& ship_table,
                               view::RenderTime time, timing::ViewTiming* timing) {
  log_.note("record", (kernels ? 1u : 0u) | (timing ? 2u : 0u));
  // Without kernels nothing is drained or advanced, so the ledger's pending work and the mirror's
  // blast count stay for a later frame.
  if (!kernels) return {};
  std::vector<binding::TrackedBuffer> held;  // the frame's upload buffers, kept until recorded
  // The frame's blasts follow those the effects pass has not taken yet, so none is written over
  // before it was drawn.
  std::uint32_t frame_blasts = carried_blasts(mirror.blasts());
  {
    // While this borrow is out, row counts are read through `ledger`; `mirror.missile_rows()` and
    // `mirror.chain_rows()` would go to the same cell while it is lent.
    const auto ledger = mirror.ledger().borrow();
    const std::vector<ledger::Dispatch> plan = ledger->plan(time.tick);
    const std::uint32_t missile_rows = ledger->missile_ranges().cursor;
    const std::uint32_t chain_rows = ledger->chain_ranges().cursor;
    const std::uint32_t firing_rows = saturated(mirror.firing_rows());

    const std::uint64_t stride =
        params_stride(context.device.limits()[vk::Limit::min_uniform_buffer_offset_alignment]);
    std::vector<sc::MirrorParams> slots = params_of(plan, time, missile_rows, chain_rows, firing_rows);
    // Written once the steps are recorded, with the steps each step dispatch took (a queued write
    // lands before the frame's commands however late it is made).
    const auto write_params = [&] {
      // Slot i starts at i times the stride, and the gaps between slots stay zero. If the slots do
      // not fit the params buffer, nothing is written.
      std::vector<std::byte> params_bytes(slots.size() * stride);
      for (std::size_t i = 0; i < slots.size(); ++i) std::memcpy(params_bytes.data() + i * stride, &slots[i], kParamsBytes);
      if (params_bytes.size() <= mirror.params().size())
        context.device.queue().write_buffer(mirror.params().get(), 0, params_bytes);
    };

    const auto& mirror_group = mirror_group_.get(
        context.device, "missile mirror", layouts_.mirror,
        {binding::range(mirror.params().get(), 0, kParamsBytes), binding::whole(mirror.missile_table().get()),
         binding::whole(mirror.chain_table().get()), binding::whole(mirror.member_table().get()),
         binding::whole(mirror.volley_sums().get()), binding::whole(step_groups_)});
    const auto& latch_group = latch_group_.get(
        context.device, "round latch", layouts_.latch,
        {binding::range(mirror.params().get(), 0, kParamsBytes), binding::whole(mirror.firing_table().get()),
         binding::whole(mirror.missile_table().get()), binding::whole(mirror.round_latches().get())});
    const auto& ships_group =
        ships_group_.get(context.device, "mirror ships", layouts_.ships, {binding::whole(ship_table)});

    {
      std::optional<vk::TimestampWrites> stamps;
      // The start stamp belongs to this pass and the end stamp to the second, so the measured time
      // spans both.
      if (timing) stamps = timing->writes(kMirrorStartSlot, std::nullopt);
      auto pass = encoder.begin_compute_pass(kStepPassLabel, std::move(stamps));
      // Counts the steps met so far, so the newest step's slot is `step_index - 1`.
      std::uint32_t step_index = 0;
      // The planned steps not yet dispatched: they go out as one dispatch to the last one's slot
      // before the next upload or patch, or at the end (see step.comp).
      std::uint32_t held_steps = 0;
      // Set when the frame's last step dispatch takes the volley sums too (see step.comp).
      bool summed = false;
      const auto dispatch_steps = [&](bool last) {
        if (held_steps == 0) return;
        const std::uint32_t slot = step_index - 1;
        // The merged dispatch uses the last held step's slot and notes there how many steps it
        // covers. If steps A and B are held when C brings uploads, A and B go out through slot 1
        // with a count of 2, and C later through slot 2 with a count of 1.
        slots[slot].steps = held_steps;
        held_steps = 0;
        if (missile_rows == 0) return;
        // Only the closing dispatch may take the sums, because a later upload or step would make
        // them stale.
        summed = last && chain_rows > 0;
        slots[slot].then_sums = summed ? 1 : 0;
        const std::array offsets{saturated(std::uint64_t{slot} * stride)};
        pass.set_pipeline((*kernels)[Kernel::step]);
        pass.set_bind_group(0, mirror_group, offsets);
        pass.set_bind_group(1, ships_group);
        dispatch(pass, missile_rows);
      };
      const auto steps = [&]() -> pass::Done {
        for (const ledger::Dispatch& d : plan) {
          // The same `frame_blasts` goes through every drain of the frame, and its final value is
          // what the mirror is given at the end.
          ledger::Batch batch = ledger->drain(d.tick, frame_blasts);
          const auto rows = uploads_of<sc::MissileRow, sc::MissileUpload>(batch.rows);
          const auto chains = uploads_of<sc::ChainRow, sc::ChainUpload>(batch.chains);
          std::vector<sc::MemberUpload> members;
          members.reserve(batch.members.size());
          for (const auto& [slot, value] : batch.members) members.push_back(sc::MemberUpload{slot, value});
          std::vector<sc::MissilePatch> patches;
          patches.reserve(batch.patches.size());
          for (const auto& [slot, patch] : batch.patches) patches.push_back(patch);

          const auto upload = [&](Kernel kernel, std::span<const std::byte> bytes, std::size_t count,
                                  const vk::Buffer& table) -> pass::Done {
            if (count == 0) return {};
            auto buffer = VEY_TRY(binding::holding(context, kUploadsLabel, kStorage | kCopyDst, memory::Subsystem::Mesh, bytes));
            // Patches get a third binding, the blast list, which plain uploads do not have.
            const auto group = kernel == Kernel::patch_missiles
                                   ? binding::group(context.device, kUploadsLabel, layouts_.patches,
                                                    {binding::whole(buffer.get()), binding::whole(table),
                                                     binding::whole(mirror.blast_list().get())})
                                   : binding::group(context.device, kUploadsLabel, layouts_.uploads,
                                                    {binding::whole(buffer.get()), binding::whole(table)});
            pass.set_pipeline((*kernels)[kernel]);
            pass.set_bind_group(0, group);
            dispatch(pass, count);
            // Keeps the buffer alive after this lambda returns, since the recorded dispatch still
            // refers to it.
            held.push_back(std::move(buffer));
            return {};
          };
          // Steps held from earlier entries must run before the tables change, or they would work
          // on rows meant for a later tick.
          if (!rows.empty() || !chains.empty() || !members.empty() || !patches.empty()) dispatch_steps(false);
          VEY_TRY(upload(Kernel::upload_missiles, std::as_bytes(std::span(rows)), rows.size(), mirror.missile_table().get()));
          VEY_TRY(upload(Kernel::upload_chains, std::as_bytes(std::span(chains)), chains.size(), mirror.chain_table().get()));
          VEY_TRY(upload(Kernel::upload_members, std::as_bytes(std::span(members)), members.size(),
                         mirror.member_table().get()));
          // Patches come after the whole rows of the same batch because both write the missile
          // table, and a patch may concern a row just uploaded.
          VEY_TRY(upload(Kernel::patch_missiles, std::as_bytes(std::span(patches)), patches.size(),
                         mirror.missile_table().get()));
          // The step is counted only after its own entry's uploads, so it is dispatched behind
          // them.
          if (d.kind == ledger::Dispatch::Kind::Step) {
            ++held_steps;
            ++step_index;
          }
          // A refused upload returns before this, so the batch is settled only once all its
          // uploads are recorded.
          ledger->settle(std::move(batch), d.tick);
        }
        dispatch_steps(true);
        return {};
      };
      const pass::Done stepped = steps();
      // Runs after a refusal too, because the step dispatches already recorded still read their
      // slots. It must follow `steps()`, which fills in the step counts and the sums flag.
      write_params();
      // Closed even after a refusal: the caller records the rest of its frame in this encoder.
      pass.end();
      // A refusal leaves here, before the ledger advances and before the mirror's blast count is
      // changed.
      VEY_TRY(stepped);

      // By now `step_index` equals the number of steps, which is the index of the final slot:
      // after 2 steps with a stride of 256, the offset is 512.
      const std::array offsets{saturated(step_index * stride)};
      std::optional<vk::TimestampWrites> end_stamps;
      if (timing) end_stamps = timing->writes(std::nullopt, kMirrorEndSlot);
      auto second = encoder.begin_compute_pass(kSumPassLabel, std::move(end_stamps));
      // Still needed when no step dispatch closed the frame, for instance with a plan that has no
      // steps or with no missile rows.
      if (chain_rows > 0 && !summed) {
        second.set_pipeline((*kernels)[Kernel::sum_volleys]);
        second.set_bind_group(0, mirror_group, offsets);
        second.set_bind_group(1, ships_group);
        dispatch(second, chain_rows);
      }
      if (firing_rows > 0) {
        second.set_pipeline((*kernels)[Kernel::latch_rounds]);
        second.set_bind_group(0, latch_group, offsets);
        second.set_bind_group(1, ships_group);
        // One thread per latch: 3 firing rows make 96 threads, so 2 workgroups. The cap is the
        // largest multiple of 32 that fits in 32 bits, so no row's lanes are split.
        dispatch(second, std::min<std::uint64_t>(std::uint64_t{firing_rows} * kLanes, 0xFFFFFFE0u));
      }
      second.end();
    }
    ledger->advance(time.tick);

    if (chain_rows > 0) {
      const std::uint64_t bytes = std::uint64_t{chain_rows} * sizeof(sc::VolleySum);
      // The sums are copied back only if the table holds a row for every chain, which a refused
      // growth can prevent. The chain list stored with them lets `Mirror::read_volleys` match the
      // sums to their chains when they arrive in a later frame.
      if (bytes <= mirror.volley_sums().size()) {
        mirror.volley_ring().map_on_submit(encoder, bytes, readback::VolleyMeta{time, ledger->volley_chains()},
                                           mirror.volley_sums().get(), bytes);
      }
    }
  }
  // The count includes the blasts carried over, so the next frame writes behind them unless the
  // effects pass has reset it.
  mirror.set_blasts(frame_blasts);
  return {};
}

}  // namespace vey_render::missiles
