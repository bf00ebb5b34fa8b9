/*
 * Turns a scene's trail rings into smoke puffs on the GPU. One compute pass fills lists of keys
 * and shades and two sets of indirect arguments; the draws then read those lists, so the CPU never
 * learns how many puffs there are. There is one set of lists for every view, and recording a view
 * overwrites them, so a view's draws must be recorded before the next view's compute pass.
 * Compute, half-resolution and soft steps open with the same test and have to be given the same
 * live ring count, otherwise a view could draw from lists that were not filled for it.
 */
#include "vey-render/src/smoke/sprites/pass.hpp"

#include <algorithm>

#include "shader-common/src/overlay.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/markers/markers.hpp"
#include "vey-render/src/smoke/scaled.hpp"
#include "vey-render/src/smoke/sprites/params.hpp"
#include "vey-render/src/smoke/sprites/source.hpp"

VEY_LOG_TARGET("vey_render::smoke::sprites");

namespace vey_render::smoke::sprites {

namespace {

namespace vk = vey_render::vk;
using layouts::Draw;
using layouts::Kernel;
using binding::whole;

}  // namespace

// Clamped on every axis, trilinear over every level, no anisotropy.
vk::SamplerDescriptor flipbook_sampler() {
  vk::SamplerDescriptor d;
  d.label = kFlipbookLabel;
  d.address_mode = vk::AddressMode::ClampToEdge;
  d.mag_filter = d.min_filter = d.mipmap_filter = vk::FilterMode::Linear;
  d.lod_min_clamp = 0.0f;
  // The upper clamp only has to lie above the last mip level: a side of 16,384 texels has 15
  // levels, so 32 cuts none off.
  d.lod_max_clamp = 32.0f;
  d.max_anisotropy = 1;
  return d;
}

namespace {

// Rounds up after dividing, so it cannot overflow: 65 gives 2, and 4,294,967,295 gives 67,108,864,
// where adding 63 first would wrap.
std::uint32_t ceil64(std::uint32_t n) { return n / 64 + (n % 64 != 0 ? 1 : 0); }

// Viewport and scissor are set to the same rectangle from the target's corner, so the two
// half-resolution passes cover identical pixels.
void viewport(vk::RenderPass& pass, std::uint32_t w, std::uint32_t h) {
  pass.set_viewport(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f, 1.0f);
  pass.set_scissor_rect(0, 0, w, h);
}

}  // namespace

// The kernel and draw jobs are queued while the layouts and slots are still locals; both are moved
// into the pass only after the last job has been pushed. Making the lists is the one step here
// that can return a refusal.
pass::Made<SpritesPass> SpritesPass::make(const pass::ContextView& context, pass::Jobs& jobs) {
  auto made_layouts = layouts::Layouts::make(context.device);
  kernels::Kernels<Kernel> kernels(jobs, [&](Kernel k) { return made_layouts.kernel_groups(k); });
  auto draws = layouts::make_draw_slots();
  for (const Draw d : layouts::kDraws) jobs.push_back(made_layouts.job(d, draws[static_cast<std::size_t>(d)]));
  auto sampler = context.device.create_sampler(flipbook_sampler());
  // At the 128 MiB ceiling, 48-byte shade rows give 134,217,728 / 48 = 2,796,202 keys. The same
  // number sizes the buffers and reaches the kernels through each view's params, so the two must
  // not drift apart.
  const std::uint32_t capacity =
      lists::key_capacity(context.device.limits()[vk::Limit::max_storage_buffer_binding_size]);
  auto made_lists = VEY_TRY(lists::Lists::make(context, capacity));
  SpritesPass pass(std::move(made_layouts), std::move(kernels), std::move(draws), std::move(sampler), capacity,
                   std::move(made_lists));
  pass.log_.note("make");
  return pass;
}

pass::Made<SpritesView> SpritesPass::open_view(const pass::ContextView& context, const ViewUniforms& uniforms) {
  auto params = VEY_TRY(binding::buffer(context, kSpriteParamsLabel,
                                        vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst, memory::Subsystem::Mesh,
                                        sizeof(SpriteParams)));
  // The list order is the binding order, which puts the params at binding 1. The group refers to
  // these exact buffers, so a caller that replaces one of its uniform buffers has to open the view
  // again.
  auto group = binding::group(context.device, "sprite uniforms", layouts_.uniforms,
                              {whole(uniforms.view), whole(params.get()), whole(uniforms.light_params),
                               whole(uniforms.scene_light), whole(uniforms.sky_params), whole(uniforms.cull_params)});
  log_.note("open_view");
  return SpritesView{std::move(params), std::move(group)};
}

void SpritesPass::prepare(const pass::ContextView& context, std::span<const pass::ViewRequest> requests) {
  std::uint32_t rings = 0;
  // The largest count is enough, not the sum, because views use the lists in turn: scenes with 3
  // and 7 live rings need room for 7.
  for (const pass::ViewRequest& r : requests) rings = std::max(rings, live_rings(*r.scene));
  log_.note("prepare", requests.size());
  prepare_rings(context, rings);
}

void SpritesPass::prepare_rings(const pass::ContextView& context, std::uint32_t rings) {
  const auto grown = lists_.grow(context, rings);
  // The flag is never reset, so later refusals stay silent, but growth is still tried on every
  // call.
  if (grown || warned_) return;
  warned_ = true;
  VEY_WARN(kGrowthRefused, "error"_f = vey_common::error::json(grown.error()));
}

bool SpritesPass::record(vk::CommandEncoder& encoder, const SpritesFrame& frame) const {
  const std::uint32_t scene_live = frame.rings ? frame.rings->live : 0;
  // Passing this test is what allows the unchecked reads below: the kernels are ready, the
  // flipbook is set, and a count above 0 means `frame.rings` holds a value.
  if (!drawable(scene_live)) return false;
  const auto kernels = *kernels_.ready();
  const RingSource& source = *frame.rings;
  // The trail pass runs between `prepare` and here and may have enlarged the pool, and a growth
  // may have been refused. With 256 live rings and lists for 128, this frame covers 128 rings and
  // 4,096 lanes; without the clamp the kernels would be sent past the end of the lane firsts.
  const std::uint32_t live = std::min(lists_.ring_capacity, scene_live);
  const std::uint32_t lanes = live * lists::kLanesPerRing;

  const Scaled s = scaled(frame.block, frame.held_missiles, detail_pair(frame.detail));
  const SpriteParams params{live, lanes, key_capacity_, flipbook_->frame_count, s.spacing, s.limit, {0, 0}, s.block};
  frame.queue.write_buffer(frame.view.params.get(), 0, std::as_bytes(std::span<const SpriteParams, 1>(&params, 1)));

  std::optional<vk::TimestampWrites> stamps;
  if (frame.timing) stamps = frame.timing->writes(kSmokeStartSlot, kSmokeEndSlot);
  auto pass = encoder.begin_compute_pass(kComputeLabel, std::move(stamps));
  const auto step = [&](Kernel k, std::initializer_list<binding::Resource> resources) {
    pass.set_pipeline(kernels[k]);
    pass.set_bind_group(0, frame.view.uniforms);
    const auto index = static_cast<std::size_t>(k);
    // Group 1 is built anew for each step, so a list that growth has re-made since the last frame
    // is picked up without any tracking.
    pass.set_bind_group(1, binding::group(frame.device, layouts::group_label(k), layouts_.kernels[index], resources));
  };
  const auto& l = lists_;
  const std::uint32_t lane_x = vey_shader_common::lane_dispatch_x(lanes);
  const std::uint32_t lane_y = vey_shader_common::lane_dispatch_y(lanes);
  step(Kernel::expand_clear, {whole(l.occupancy.get())});
  // 37 equals the 2,305 occupancy words in blocks of 64, rounded up: 36 blocks hold the 2,304
  // tiles and one more holds the whole-view word. It is a literal, so a change of `kTiles` must be
  // carried over here.
  pass.dispatch(37);
  step(Kernel::expand_own, {whole(source.rings), whole(frame.poses), whole(frame.missiles), whole(frame.chains),
                            whole(l.own_lights.get()), whole(frame.kinds)});
  pass.dispatch(ceil64(live));
  step(Kernel::expand_count, {whole(source.rings), whole(source.joints), whole(l.occupancy.get()),
                              whole(l.lane_firsts.get()), whole(l.block_sums.get())});
  pass.dispatch(lane_x, lane_y);
  // Sits between the count and the key writing because it takes the block sums of the first and
  // hands totals to the second. It also binds the draw and shade arguments, which later indirect
  // calls consume.
  step(Kernel::expand_scan_top, {whole(l.block_sums.get()), whole(l.totals.get()), whole(l.draws.get()),
                                 whole(l.shade_dispatch.get())});
  pass.dispatch(1);
  step(Kernel::expand_write_keys, {whole(source.rings), whole(source.joints), whole(l.lane_firsts.get()),
                                   whole(l.block_sums.get()), whole(l.totals.get()), whole(l.keys.get())});
  pass.dispatch(lane_x, lane_y);
  step(Kernel::tiles_tiles, {whole(l.occupancy.get()), whole(frame.light_counts), whole(frame.lights),
                             whole(frame.light_masks), whole(l.tiles.get())});
  // One workgroup for each tile, 64 × 36 = 2,304, with no rounding to blocks of 64.
  pass.dispatch(lists::kTiles);
  step(Kernel::expand_shade_keys,
       {whole(source.rings), whole(source.joints), whole(l.totals.get()), whole(l.keys.get()), whole(l.shades.get()),
        whole(flipbook_->frame_table.get()), whole(l.own_lights.get()), whole(l.tiles.get())});
  // Has to come last: it binds the totals, keys, own lights and tiles of the steps before it, and
  // its group count comes from the buffer that the top scan binds.
  pass.dispatch_indirect(l.shade_dispatch.get(), 0);
  pass.end();
  return true;
}

vk::BindGroup SpritesPass::records_group(const vk::Device& device, const vk::Texture& depth) const {
  const auto& l = lists_;
  return binding::group(device, "sprite records", layouts_.records,
                        {whole(l.shades.get()), whole(l.keys.get()), whole(l.own_lights.get()), whole(l.tiles.get()),
                         binding::texture(depth), whole(l.totals.get())});
}

bool SpritesPass::record_half(vk::CommandEncoder& encoder, const SpritesDraw& draw) const {
  if (!drawable(draw.live_rings)) return false;
  const auto [w, h] = vey_shader_common::smoke::half::half_size(draw.size.width, draw.size.height);
  const auto& t = draw.targets;
  auto half_group = binding::group(draw.device, "smoke half depth", layouts_.half_depth,
                                   {binding::texture(t.planar_depth.texture.get())});
  std::optional<vk::TimestampWrites> start;
  // The start stamp goes on the first pass and the end stamp on the second, so the pair of slots
  // spans both.
  if (draw.timing) start = draw.timing->writes(kHalfStartSlot, std::nullopt);
  auto depth = encoder.begin_render_pass(
      {std::string(kHalfDepthLabel),
       {{t.half_depth.texture.get(), {}, vk::LoadOp::Clear, vk::StoreOp::Store, {0.0, 0.0, 0.0, 0.0}}},
       std::nullopt,
       std::move(start)});
  viewport(depth, w, h);
  depth.set_pipeline(*draws_[static_cast<std::size_t>(Draw::half_depth)]->get());
  depth.set_bind_group(0, draw.view.uniforms);
  depth.set_bind_group(1, half_group);
  depth.draw(3, 1);
  depth.end();

  // The wide puffs test against the half depth written just above, so that pass must have ended
  // before this one samples its target.
  auto records = records_group(draw.device, t.half_depth.texture.get());
  std::optional<vk::TimestampWrites> end;
  if (draw.timing) end = draw.timing->writes(std::nullopt, kHalfEndSlot);
  auto wide = encoder.begin_render_pass(
      {std::string(kWideLabel),
       {{t.half_smoke.texture.get(), {}, vk::LoadOp::Clear, vk::StoreOp::Store, {0.0, 0.0, 0.0, 0.0}}},
       std::nullopt,
       std::move(end)});
  viewport(wide, w, h);
  wide.set_pipeline(*draws_[static_cast<std::size_t>(Draw::wide)]->get());
  wide.set_bind_group(0, draw.view.uniforms);
  wide.set_bind_group(1, records);
  wide.set_bind_group(2, flipbook_->group);
  // Byte 16 is the second of two 16-byte draw records; the thin puffs use the first, at byte 0.
  wide.draw_indirect(lists_.draws.get(), 16);
  wide.end();
  return true;
}

bool SpritesPass::draw_soft(vk::RenderPass& pass, const SpritesDraw& draw) const {
  if (!drawable(draw.live_rings)) return false;
  const auto& t = draw.targets;
  // Thin puffs are drawn at the view's full size, so this records group takes the full-resolution
  // depth where the wide draw took the half one.
  auto records = records_group(draw.device, t.planar_depth.texture.get());
  markers::pass_group(pass, kThinGroup, [&](vk::RenderPass& p) {
    p.set_pipeline(*draws_[static_cast<std::size_t>(Draw::thin)]->get());
    p.set_bind_group(0, draw.view.uniforms);
    p.set_bind_group(1, records);
    p.set_bind_group(2, flipbook_->group);
    p.draw_indirect(lists_.draws.get(), 0);
  });
  // Both depths are bound beside the half smoke so the upsampling can compare them. The target
  // holds this view's puffs only if `record_half` ran first.
  auto composite = binding::group(draw.device, "smoke composite", layouts_.composite,
                                  {binding::texture(t.half_smoke.texture.get()),
                                   binding::texture(t.half_depth.texture.get()),
                                   binding::texture(t.planar_depth.texture.get())});
  markers::pass_group(pass, kCompositeGroup, [&](vk::RenderPass& p) {
    p.set_pipeline(*draws_[static_cast<std::size_t>(Draw::composite)]->get());
    p.set_bind_group(0, draw.view.uniforms);
    p.set_bind_group(1, composite);
    p.draw(3, 1);
  });
  return true;
}

pass::Done SpritesPass::set_flipbook(const pass::ContextView& context, const vey_asset::smoke::SmokeFile& smoke) {
  // The assignment is reached only when making succeeded. Each recording takes the frame table,
  // frame count and group from here, so a new flipbook applies from the next one.
  flipbook_ = VEY_TRY(Flipbook::make(context, layouts_.flipbook, sampler_, smoke));
  log_.note("set_flipbook", flipbook_->frame_count);
  return {};
}

}  // namespace vey_render::smoke::sprites
