/*
 * Queues the pipelines, sizes the buffers and records the GPU work for ring updates and for each
 * view's effects. Kernels write into storage buffers, and the draws later read those same buffers
 * through read-only groups. The three lists belong to the pass and are shared by its views, while
 * the indirect records belong to each view, so a view's listing and drawing must be recorded
 * together before the next view overwrites the lists. Both recording halves return early until
 * every pipeline exists, and prepare must have sized the lists before a view is recorded.
 */
#include "vey-render/src/effects/pass.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/effects/scene/scene_effects.hpp"
#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/render_pipeline.hpp"

namespace vey_render::effects {

namespace {

static_assert(missiles::kMaxUntakenBlasts == scene::kBlastRows,
              "the mirror keeps no more untaken blasts than the ring holds");

namespace sc = vey_shader_common;
using binding::whole;

constexpr std::uint32_t kWorkgroup = 64;
constexpr std::uint64_t kRibbonEntryBytes = 4;
constexpr std::uint64_t kPairEntryBytes = 8;
constexpr std::uint64_t kPlumesPerShip = 4;
constexpr std::uint64_t kThrustersPerShip = 10;
// The lists need storage usage alone: a kernel fills them and the draws read them, with no write
// from the CPU. The draw records also need copy usage, because record resets them each frame.
constexpr std::uint32_t kListUsage = vk::BufferUsage::kStorage;
constexpr std::uint32_t kDrawRecordUsage = vk::BufferUsage::kIndirect | vk::BufferUsage::kStorage | vk::BufferUsage::kCopyDst;
// The three indirect draws at the start of a view's list: no instances yet.
constexpr std::array<std::uint32_t, 12> kEmptyDraws{kRibbonVertices, 0, 0, 0, kCapsuleVertices, 0, 0, 0,
                                                    kCapsuleVertices, 0, 0, 0};

// Rounds up, so 64 threads need one group, 65 need two and none need zero. The result is clamped
// rather than wrapped when it does not fit 32 bits.
std::uint32_t groups_of(std::uint64_t threads) {
  const std::uint64_t groups = (threads + kWorkgroup - 1) / kWorkgroup;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(groups, std::numeric_limits<std::uint32_t>::max()));
}

std::uint32_t saturated(std::uint64_t n) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

// The returned order is the group index order: scene 0, kinds 1, view 2. Each kernel gets the
// shortest prefix it needs, and the bind calls in record_scene and record must supply those same
// groups.
std::vector<vk::BindGroupLayout> layouts_of(const GroupLayouts& l, Kernel k) {
  switch (k) {
    case Kernel::clear_ribbons:
    case Kernel::clear_beams:
    case Kernel::clear_blasts:
    case Kernel::sample_ribbons:
      return {l.scene};
    case Kernel::ingest_blasts:
    case Kernel::stop_beams:
      return {l.scene, l.kinds};
    case Kernel::list_effects:
      break;
  }
  return {l.scene, l.kinds, l.view};
}

// With alpha 0 from the shader, both operations leave the target's alpha as it was, provided it is
// not negative. For a colour channel of 0.5 over 2.0, maximum keeps 2.0 and add gives 2.5. Callers
// handle Blend::none themselves, since here it would come out as add.
vk::BlendState blend_of(Blend b) {
  const vk::BlendOperation op = b == Blend::maximum ? vk::BlendOperation::Max : vk::BlendOperation::Add;
  const vk::BlendComponent c{vk::BlendFactor::One, vk::BlendFactor::One, op};
  return vk::BlendState{c, c};
}

vk::RenderPipeline make_draw(const pipeline::PipelineContext& context, const DrawEntry& entry,
                             std::vector<vk::BindGroupLayout> layouts) {
  // An empty blend state makes the fragment replace the target, which the depth resolve needs to
  // store plain depth values.
  std::optional<vk::BlendState> blend;
  if (entry.blend != Blend::none) blend = blend_of(entry.blend);
  return render_pipeline::render_pipeline(
      context, entry.label, layouts, shader::Module::effects, {std::string(entry.vertex), {}},
      {vk::PrimitiveTopology::TriangleList, vk::CullMode::None}, std::nullopt, {1, false},
      render_pipeline::FragmentStage{std::string(entry.fragment), {{entry.format, blend, vk::ColorWrite::kAll}}});
}

pass::Made<binding::TrackedBuffer> list(const pass::ContextView& context, const char* label, std::uint64_t bytes) {
  return binding::buffer(context, label, kListUsage, memory::Subsystem::Mesh, bytes);
}

// Re-makes a list at exactly `bytes` (no copy: it is rewritten every frame) when it holds fewer.
pass::Done grow_list(const pass::ContextView& context, binding::TrackedBuffer& list_buffer, const char* label,
                     std::uint64_t bytes) {
  // Lists never shrink. A refused allocation returns before the assignment, so the old buffer
  // stays in place and usable.
  if (list_buffer.get().size() >= bytes) return {};
  list_buffer = VEY_TRY(list(context, label, bytes));
  return {};
}

void set_view_rect(vk::RenderPass& pass, const pass::Viewport& v) {
  pass.set_viewport(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.width),
                    static_cast<float>(v.height), 0.0f, 1.0f);
  pass.set_scissor_rect(v.x, v.y, v.width, v.height);
}

// Keeps the push and pop of a debug group paired around whatever the callable records.
template <class F>
void in_group(vk::RenderPass& pass, const char* label, F&& f) {
  pass.push_debug_group(label);
  f();
  pass.pop_debug_group();
}

}  // namespace

// Starts from a zeroed block, so fields not set here reach the shaders as 0. The class values and
// tuning are copied as raw bytes, and the size assertions stop the build if either side changes
// size alone.
sc::EffectParams scene_params(const pass::FrameScene& frame, std::uint32_t ship_rows, std::uint32_t first_new_beam,
                              std::uint32_t new_beams, std::uint32_t blast_cursor, std::uint32_t new_blasts,
                              std::uint32_t cleared) {
  sc::EffectParams p{};
  p.tick = static_cast<std::uint32_t>(frame.time.tick);
  p.fraction = frame.time.fraction;
  p.ship_rows = ship_rows;
  p.first_new_beam = first_new_beam;
  p.new_beams = new_beams;
  p.blast_cursor = blast_cursor;
  p.new_blasts = new_blasts;
  p.cleared_ships = cleared;
  static_assert(sizeof(p.classes) == sizeof(frame.scene->class_values));
  std::memcpy(&p.classes, frame.scene->class_values.data(), sizeof(p.classes));
  // Without effect looks in the frame, the tuning stays all zero.
  if (frame.effects) {
    static_assert(sizeof(p.tuning) == sizeof(*frame.effects));
    std::memcpy(&p.tuning, frame.effects->data(), sizeof(p.tuning));
  }
  return p;
}

// The order here must match the fields of SceneBuffers, which in turn follow the scene group from
// binding 1. The result only borrows the buffers, so fetch it afresh rather than keeping it past a
// change to the scene's buffers.
SceneBuffers scene_buffers(const vey_render::scene::Scene& scene) {
  const auto& rings = scene.part<effects::scene::SceneEffects>();
  const auto& mirror = scene.part<missiles::Mirror>();
  return SceneBuffers{scene.ship_table().get(),   rings.ribbon_rings().get(), rings.cleared_slots().get(),
                      rings.beam_ring().get(),    rings.blast_ring().get(),   mirror.blast_list().get(),
                      mirror.chain_table().get()};
}

pass::Made<EffectsPass> EffectsPass::make(const pass::ContextView& context, pass::Jobs& jobs) {
  GroupLayouts kernel_layouts_made = GroupLayouts::make(context.device, Flavour::kernels);
  GroupLayouts draw_layouts_made = GroupLayouts::make(context.device, Flavour::draws);
  vk::BindGroupLayout resolve = depth_resolve_layout(context.device);
  // The callback borrows the local layouts, so it is valid only until they are moved into the pass
  // below.
  Kernels kernels(jobs, [&](Kernel k) { return layouts_of(kernel_layouts_made, k); });
  std::array<pipeline::RenderSlot, kDrawCount> draws;
  for (std::size_t i = 0; i < kDrawCount; ++i) {
    // The slot is shared by the job and the pass: the job fills it when the pipeline is built, and
    // ready sees it through the same pointer.
    draws[i] = std::make_shared<pipeline::Slot<vk::RenderPipeline>>();
    const DrawEntry entry = kDraws[i];
    std::vector<vk::BindGroupLayout> layouts;
    if (i == static_cast<std::size_t>(Draw::depth_resolve)) {
      layouts = {resolve};
    } else {
      layouts = {draw_layouts_made.scene, draw_layouts_made.kinds, draw_layouts_made.view};
    }
    jobs.push_back(pipeline::PipelineJob::render(
        entry.label, kernels::KernelSet<Kernel>::kOptional, draws[i],
        [entry, layouts](const pipeline::PipelineContext& c) { return make_draw(c, entry, layouts); }));
  }
  // One entry each is enough to make the buffers valid; prepare grows them to the real ship count.
  auto ribbons = VEY_TRY(list(context, kRibbonListLabel, kRibbonEntryBytes));
  auto plumes = VEY_TRY(list(context, kPlumeListLabel, kPairEntryBytes));
  auto thrusters = VEY_TRY(list(context, kThrusterListLabel, kPairEntryBytes));
  EffectsPass pass(std::move(kernel_layouts_made), std::move(draw_layouts_made), std::move(resolve), std::move(kernels),
                   std::move(draws), std::move(ribbons), std::move(plumes), std::move(thrusters));
  pass.log_.note("make");
  return pass;
}

pass::Made<EffectsView> EffectsPass::open_view(const pass::ContextView& context) {
  log_.note("open_view");
  auto params = VEY_TRY(binding::buffer(context, kEffectParamsLabel,
                                        vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst,
                                        memory::Subsystem::Mesh, sizeof(sc::EffectParams)));
  auto draws = VEY_TRY(binding::buffer(context, kEffectDrawsLabel, kDrawRecordUsage, memory::Subsystem::Mesh,
                                       sizeof(kEmptyDraws)));
  // The parameters are only bound by record, not written there, so the caller has to fill them for
  // the frame.
  return EffectsView{std::move(params), std::move(draws)};
}

pass::Done EffectsPass::prepare(const pass::ContextView& context, std::span<const pass::ViewRequest> requests) {
  log_.note("prepare", requests.size());
  std::uint64_t n = 0;
  for (const pass::ViewRequest& r : requests) n = std::max(n, r.scene->ship_rows);
  // At least one row is assumed, so an empty scene still asks for non-empty lists. With 100 ship
  // rows the lists need 400 bytes for ribbons, 3200 for plumes and 8000 for thrusters.
  n = std::max<std::uint64_t>(saturated(n), 1);
  VEY_TRY(grow_list(context, ribbon_list_, kRibbonListLabel, n * kRibbonEntryBytes));
  VEY_TRY(grow_list(context, plume_list_, kPlumeListLabel, n * kPlumesPerShip * kPairEntryBytes));
  VEY_TRY(grow_list(context, thruster_list_, kThrusterListLabel, n * kThrustersPerShip * kPairEntryBytes));
  return {};
}

bool EffectsPass::ready() const {
  if (!kernels_.ready()) return false;
  // A slot holds null until its job has built the pipeline, so one unfinished draw holds back the
  // whole pass.
  return std::ranges::all_of(draws_, [](const pipeline::RenderSlot& s) { return s->get() != nullptr; });
}

void EffectsPass::record_scene(const pass::ContextView& context, vk::CommandEncoder& encoder, const KindRows& kinds,
                               const pass::FrameScene& frame, timing::ViewTiming* timing) {
  log_.note("record_scene");
  const auto kernels = kernels_.ready();
  // Leaving before anything is taken keeps the blast count and the rings' gathered changes for a
  // later frame.
  if (!kernels || !ready() || !frame.scene) return;
  vey_render::scene::Scene* scene = frame.scene->scene();
  if (!scene) return;
  // Every blast the missile pass wrote since the last take, also those of frames before this pass
  // was built; past a ring's worth only the newest enter.
  const std::uint32_t blasts = scene->part<missiles::Mirror>().blasts();
  // The count is reset as soon as it is read, so the next frame does not take the same blasts
  // again.
  scene->part<missiles::Mirror>().set_blasts(0);
  auto& rings = scene->part<effects::scene::SceneEffects>();
  const scene::Taken taken = rings.take(context, blasts);
  const std::uint32_t ship_rows = saturated(frame.scene->ship_rows);
  // A cleared slot takes four bytes. The count is limited to what the buffer holds: a 256-byte
  // buffer allows 64 slots, even if 70 were handed over.
  const std::uint64_t capacity = rings.cleared_slots().get().size() / 4;
  const auto cleared = static_cast<std::uint32_t>(std::min<std::uint64_t>(taken.cleared.size(), capacity));
  if (blasts == 0 && cleared == 0 && ship_rows == 0 && taken.new_beams == 0) return;

  const sc::EffectParams params =
      scene_params(frame, ship_rows, taken.first_new_beam, taken.new_beams, taken.blast_cursor, blasts, cleared);
  context.device.queue().write_buffer(rings.params().get(), 0, std::as_bytes(std::span(&params, 1)));
  const auto& mirror = scene->part<missiles::Mirror>();
  const vk::BindGroup& scene_group = scene_group_.get(
      context.device, "effects scene", kernel_layouts_.scene,
      {whole(rings.params().get()), whole(scene->ship_table().get()), whole(rings.ribbon_rings().get()),
       whole(rings.cleared_slots().get()), whole(rings.beam_ring().get()), whole(rings.blast_ring().get()),
       whole(mirror.blast_list().get()), whole(mirror.chain_table().get())});
  const vk::BindGroup& kinds_group = kinds_group_.get(context.device, "effects kinds", kernel_layouts_.kinds,
                                                      {whole(kinds.effect_kinds), whole(kinds.engines), whole(kinds.kinds)});

  std::optional<vk::TimestampWrites> stamps;
  if (timing) stamps = timing->writes(kSceneStartSlot, kSceneEndSlot);
  auto pass = encoder.begin_compute_pass(kEffectsComputeLabel, std::move(stamps));
  // Group 1 is bound only for kernels whose layout includes the kinds; the flag must agree with
  // layouts_of.
  const auto run = [&](Kernel k, std::uint32_t groups, bool with_kinds) {
    pass.set_pipeline((*kernels)[k]);
    pass.set_bind_group(0, scene_group);
    if (with_kinds) pass.set_bind_group(1, kinds_group);
    pass.dispatch(groups);
  };
  // Clearing comes first, so leftovers of removed ships are gone before new samples and blasts are
  // written. Ribbons are cleared per slot, but beams and blasts need a walk over their whole
  // rings.
  if (cleared > 0) {
    run(Kernel::clear_ribbons, groups_of(cleared), false);
    run(Kernel::clear_beams, groups_of(scene::kBeamRows), false);
    run(Kernel::clear_blasts, groups_of(scene::kBlastRows), false);
  }
  if (ship_rows > 0) run(Kernel::sample_ribbons, groups_of(ship_rows), false);
  // A ring's worth of threads is the most that can be useful, since more blasts than that would
  // overwrite each other.
  if (blasts > 0) run(Kernel::ingest_blasts, groups_of(std::min(blasts, scene::kBlastRows)), true);
  // This is dispatched over ship rows, not over the new beams, whose range the kernel gets from
  // the parameters.
  if (taken.new_beams > 0) run(Kernel::stop_beams, groups_of(ship_rows), true);
  pass.end();
}

void EffectsPass::record(vk::CommandEncoder& encoder, const ViewFrame& frame, const SoftSmoke& smoke) {
  // The call is logged here only on the early exit; otherwise the other overload logs it, so each
  // call is noted once.
  if (!ready()) {
    log_.note("record", frame.ship_rows);
    return;
  }
  SoftPipelines soft{};
  // The soft array leaves out the depth resolve, hence the shift by one: ribbons are 1 in Draw but
  // 0 here.
  for (std::size_t i = 0; i < soft.size(); ++i) soft[i] = draws_[i + 1]->get();
  record(encoder, frame, smoke, soft);
}

void EffectsPass::record(vk::CommandEncoder& encoder, const ViewFrame& frame, const SoftSmoke& smoke,
                         const SoftPipelines& soft) {
  log_.note("record", frame.ship_rows);
  const auto kernels = kernels_.ready();
  if (!kernels || !ready()) return;
  const vk::Device& device = frame.device;
  // Instance counts go back to zero each frame. If the list is skipped they stay zero, so the
  // three indirect draws below draw nothing instead of repeating old entries.
  device.queue().write_buffer(frame.effects.draws.get(), 0, std::as_bytes(std::span(kEmptyDraws)));

  ViewGroups& groups = frame.effects.groups;
  const auto view_group = [&](binding::KeptGroup& kept, const GroupLayouts& layouts, bool draws) -> const vk::BindGroup& {
    const std::array r{whole(frame.view),         whole(frame.cull_params),  whole(frame.decisions),
                       whole(frame.poses),        whole(frame.effects.draws.get()),
                       whole(ribbon_list_.get()), whole(plume_list_.get()), whole(thruster_list_.get()),
                       binding::texture(frame.planar_depth)};
    if (draws) return kept.get(device, "effect draws view", layouts.view, r);
    // The kernel layout has no planar depth binding, so the last of the nine resources is dropped.
    return kept.get(device, "effects view", layouts.view, std::span(r).first(r.size() - 1));
  };
  const auto scene_group = [&](binding::KeptGroup& kept, const GroupLayouts& layouts) -> const vk::BindGroup& {
    return kept.get(device, "effects scene", layouts.scene,
                    {whole(frame.effects.params.get()), whole(frame.scene.ships), whole(frame.scene.ribbon_rings),
                     whole(frame.scene.cleared_slots), whole(frame.scene.beam_ring), whole(frame.scene.blast_ring),
                     whole(frame.scene.blast_list), whole(frame.scene.chains)});
  };
  const auto kinds_group = [&](binding::KeptGroup& kept, const GroupLayouts& layouts) -> const vk::BindGroup& {
    return kept.get(device, "effects kinds", layouts.kinds,
                    {whole(frame.kinds.effect_kinds), whole(frame.kinds.engines), whole(frame.kinds.kinds)});
  };

  // The stage starts with the view's first pass: the list when there is one, else the resolve.
  const bool listed = frame.ship_rows > 0 && frame.culled;
  const auto stage_start = [&]() -> std::optional<vk::TimestampWrites> {
    if (!frame.timing) return std::nullopt;
    // Only the start is stamped here; the end of the stage is written by the soft pass.
    return frame.timing->writes(kViewStartSlot, std::nullopt);
  };
  if (listed) {
    const auto& scene_kernel = scene_group(groups.scene_kernel, kernel_layouts_);
    const auto& kinds_kernel = kinds_group(groups.kinds_kernel, kernel_layouts_);
    const auto& view_kernel = view_group(groups.view_kernel, kernel_layouts_, false);
    auto pass = encoder.begin_compute_pass(kEffectsListLabel, stage_start());
    pass.set_pipeline((*kernels)[Kernel::list_effects]);
    pass.set_bind_group(0, scene_kernel);
    pass.set_bind_group(1, kinds_kernel);
    pass.set_bind_group(2, view_kernel);
    pass.dispatch(groups_of(frame.ship_rows));
    pass.end();
  }

  {
    const vk::BindGroup& resolve_group = groups.resolve.get(device, kDepthResolveLabel, resolve_layout_,
                                                            {whole(frame.view), binding::texture(frame.depth)});
    // The earlier contents are cleared, and this pass must end before the smoke and the soft draws
    // sample the texture. It stamps the stage start only when no list pass did so already.
    auto pass = encoder.begin_render_pass({kDepthResolveLabel,
                                           {{frame.planar_depth, {}, vk::LoadOp::Clear, vk::StoreOp::Store, {}}},
                                           std::nullopt,
                                           listed ? std::nullopt : stage_start()});
    set_view_rect(pass, frame.viewport);
    pass.set_pipeline(pipeline(Draw::depth_resolve));
    pass.set_bind_group(0, resolve_group);
    pass.draw(3);
    pass.end();
  }

  // Either step may be an empty function, which would throw if called, hence the checks.
  if (smoke.record_half) smoke.record_half(encoder);
  if (smoke.draw_soft) smoke.draw_soft(encoder);

  const auto& scene_draw = scene_group(groups.scene_draw, draw_layouts_);
  const auto& kinds_draw = kinds_group(groups.kinds_draw, draw_layouts_);
  const auto& view_draw = view_group(groups.view_draw, draw_layouts_, true);
  std::optional<vk::TimestampWrites> soft_stamps;
  if (frame.timing) soft_stamps = frame.timing->writes(kSoftStartSlot, kViewEndSlot);
  // Loading keeps the colour already in the target, including the smoke just drawn, for the
  // effects to blend with.
  auto pass = encoder.begin_render_pass({kSoftLabel,
                                         {{frame.resolved, {}, vk::LoadOp::Load, vk::StoreOp::Store, {}}},
                                         std::nullopt,
                                         std::move(soft_stamps)});
  set_view_rect(pass, frame.viewport);
  const auto bind = [&](Draw d) {
    pass.set_pipeline(*soft[static_cast<std::size_t>(d) - 1]);
    pass.set_bind_group(0, scene_draw);
    pass.set_bind_group(1, kinds_draw);
    pass.set_bind_group(2, view_draw);
  };
  const vk::Buffer& records = frame.effects.draws.get();
  in_group(pass, kRibbonsGroup, [&] {
    bind(Draw::ribbons);
    // Each indirect record is four 32-bit values, or 16 bytes, so ribbons, plumes and thrusters
    // start at 0, 16 and 32. This order must match kEmptyDraws.
    pass.draw_indirect(records, 0);
  });
  in_group(pass, kPlumesGroup, [&] {
    bind(Draw::plumes);
    pass.draw_indirect(records, 16);
  });
  in_group(pass, kThrustersGroup, [&] {
    bind(Draw::thrusters);
    pass.draw_indirect(records, 32);
  });
  in_group(pass, kRingsGroup, [&] {
    bind(Draw::beams);
    // Beams, blasts and shields have no list: a fixed instance count covers the whole rings,
    // whatever the number of ships. Thus they are drawn even when the view was not culled.
    pass.draw(kCapsuleVertices, kBeamInstances);
    bind(Draw::blasts);
    pass.draw(kCapsuleVertices, kBlastInstances);
    if (frame.shield_hits) {
      bind(Draw::shields);
      pass.draw(kCapsuleVertices, kShieldInstances);
    }
  });
  pass.end();
}

}  // namespace vey_render::effects
