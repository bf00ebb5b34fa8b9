/*
 * Records one frame's views into a single command encoder. draw clears the surface once, then
 * builds a clip frame and a ViewContext for each planned view and hands them to draw_view, which
 * fills the view's parameter buffers and records its passes. The cull comes first, since later
 * steps use its poses; the scene then goes into targets the views share, effects and flare are
 * laid over the resolved picture, and the post chain and overlay finish the view on the surface.
 * The `culled` flag keeps steps from using poses left by another view.
 */
#include "vey-render/src/frame/draw.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <span>

#include "vey-render/src/assets/tables.hpp"
#include "vey-render/src/cull/inputs.hpp"
#include "vey-render/src/frame/context.hpp"
#include "vey-render/src/frame/writes.hpp"
#include "vey-render/src/lights/inputs.hpp"
#include "vey-render/src/markers/markers.hpp"
#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/renderer/renderer.hpp"
#include "vey-render/src/rounds/inputs.hpp"
#include "vey-render/src/scene/clip_scene.hpp"
#include "vey-render/src/smoke/sprites/source.hpp"
#include "vey-render/src/ui/frame.hpp"

namespace vey_render::frame {

namespace {

namespace vk = vey_render::vk;
namespace sc = vey_shader_common;

// The tuning keeps these values as 32-bit words, and bit_cast reads the same bits as floats:
// 0x3f800000 becomes 1.0. The transform writes one float per word without a bound check, so
// tuning.clip must not hold more than six words; with fewer, the remaining floats stay 0.
std::array<float, 6> clip_block(const quality::Tuning& tuning) {
  std::array<float, 6> out{};
  std::ranges::transform(tuning.clip, out.begin(), [](std::uint32_t w) { return std::bit_cast<float>(w); });
  return out;
}

// The near objects resolved through the scene's map of ship ids and its placed rows.
view::ClipFrame clip_frame(const pass::ViewRequest& request, const assets::tables::KindTables& kinds) {
  const assets::tables::TableMountGroups groups(kinds);
  const scene::SceneClip scene(*request.scene);
  return view::ClipFrame::of(clip_block(*request.tuning), request.pose.orbiting, request.pose.distance_m,
                             request.near, scene, groups);
}

template <std::size_t N>
void write(const vk::Queue& queue, const vk::Buffer& buffer, const Bytes<N>& bytes) {
  queue.write_buffer(buffer, 0, std::span<const std::byte>(bytes));
}

// The viewport maps positions into the rectangle and the scissor drops fragments outside it, so a
// view stays within its own part of the target.
void set_view_rect(vk::RenderPass& pass, const pass::Viewport& v) {
  pass.set_viewport(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.width),
                    static_cast<float>(v.height), 0.0f, 1.0f);
  pass.set_scissor_rect(v.x, v.y, v.width, v.height);
}

// The pass draws nothing, since its load operation does the clearing. It must come before the
// first view, because a later clear would wipe finished views; surface that no view covers keeps
// this colour.
void record_clear(vk::CommandEncoder& encoder, const vk::Texture& surface) {
  markers::encoder_group(encoder, kClearGroup, [&](vk::CommandEncoder& e) {
    auto pass = e.begin_render_pass(
        {std::string(kClearLabel), {{surface, {}, vk::LoadOp::Clear, vk::StoreOp::Store, kClearColour}}, std::nullopt,
         std::nullopt});
    pass.end();
  });
}

// The sky, the meshes and the rounds into the four-sample scene target, resolved for the passes
// after it; the depth stays for them too. The rounds read this view's cull poses, so they are
// drawn only after the view's own cull (`culled`).
void record_scene(renderer::Renderer& renderer, vk::CommandEncoder& encoder, const ViewContext& view, bool culled) {
  const auto& targets = renderer.targets();
  std::optional<vk::TimestampWrites> timestamps;
  if (view.view.timing) timestamps = view.view.timing->writes(kSceneStartSlot, kSceneEndSlot);
  // The four-sample colour can be discarded because the resolve keeps what later passes read.
  // Colour and depth are cleared because the views of a frame share these targets, and a view must
  // not start on the picture or depth of the one before.
  auto pass = encoder.begin_render_pass({std::string(kSceneLabel),
                                         {{targets.scene.texture.get(), targets.resolved.texture.get(),
                                           vk::LoadOp::Clear, vk::StoreOp::Discard, {0.0, 0.0, 0.0, 1.0}}},
                                         vk::RenderPassDepthStencilAttachment{targets.depth.texture.get(),
                                                                              vk::LoadOp::Clear, vk::StoreOp::Store, 0.0f},
                                         std::move(timestamps)});
  set_view_rect(pass, view.viewport);
  markers::pass_group(pass, kSkyGroup, [&](vk::RenderPass& p) {
    write(view.queue, view.view.sky.params.get(), sky_params(*view.request.tuning));
    renderer.sky().draw(p, view.view.sky);
  });
  renderer.mesh().draw(pass, view.view.mesh, (*view.request.quality)[quality::Knob::Anisotropy], view.clip.kinds);
  markers::pass_group(pass, kRoundsGroup, [&](vk::RenderPass& p) {
    const auto frame = rounds::rounds_frame(*view.request.scene, view.view.view.get(), view.view.round_params.get(),
                                            renderer.cull(), renderer.mesh(), culled);
    if (frame) renderer.rounds().draw(view.device, p, *frame);
  });
  pass.end();
}

// The view's smoke kernels over its scene's trail rings, once the sprites can draw them.
void record_smoke(renderer::Renderer& renderer, vk::CommandEncoder& encoder, const ViewContext& view) {
  const pass::ViewRequest& request = view.request;
  const auto rings = smoke::sprites::ring_source(*request.scene);
  const scene::Scene* scene = request.scene->scene();
  auto& sprites = renderer.sprites();
  // With no ring source the sprite pass is asked about 0 live rings. Returning here, before the
  // encoder group opens, leaves no empty marker group behind.
  if (!scene || !sprites.drawable(rings ? rings->live : 0)) return;
  const auto& mirror = scene->part<missiles::Mirror>();
  // Clamps before narrowing, as a plain cast would turn a count of 4294967297 into 1.
  const std::uint32_t held = static_cast<std::uint32_t>(
      std::min<std::size_t>(mirror.ledger().read().held().size(), std::numeric_limits<std::uint32_t>::max()));
  // These are the light buffers that record_lights filled or cleared for this view, so the lights
  // must be recorded before the smoke.
  const auto& shading = view.view.lights.shading;
  const smoke::sprites::SpritesFrame frame{view.queue,
                                           view.device,
                                           view.view.sprites,
                                           rings,
                                           held,
                                           (*request.quality)[quality::Knob::SmokeDetail],
                                           request.tuning->trail,
                                           renderer.cull().poses().get(),
                                           mirror.missile_table().get(),
                                           mirror.chain_table().get(),
                                           renderer.mesh().kind_buffers().kinds.get(),
                                           shading.counts.get(),
                                           shading.lights.get(),
                                           shading.masks.get(),
                                           view.view.timing ? &*view.view.timing : nullptr};
  markers::encoder_group(encoder, kSmokeGroup, [&](vk::CommandEncoder& e) { sprites.record(e, frame); });
}
// The sun's flare over the resolved scene: how much of the sun the scene's depth covers, then the
// flare dimmed by it.
void record_flares(const sky::SkyPass& sky, const sky::FlarePipelines& pipelines, vk::CommandEncoder& encoder,
                   const ViewContext& view) {
  const auto& resolved = view.targets.resolved.texture.get();
  const auto& sky_view = view.view.sky;
  // Coverage starts from zero each time, so the flare is not dimmed by what an earlier frame left
  // in the buffer.
  encoder.clear_buffer(sky_view.coverage.get());
  std::optional<vk::TimestampWrites> start;
  // The start slot is written here and the end slot by the second pass, so the pair times both
  // passes as one stage.
  if (view.view.timing) start = view.view.timing->writes(kFlareStartSlot, std::nullopt);
  // Coverage has a pass of its own, ended before the flare's begins, because the flare depends on
  // its result. Load and Store keep the resolved scene through both passes; a clear in either
  // would lose it.
  auto coverage = encoder.begin_render_pass({std::string(kFlareCoverageLabel),
                                             {{resolved, {}, vk::LoadOp::Load, vk::StoreOp::Store, {}}},
                                             std::nullopt,
                                             std::move(start)});
  set_view_rect(coverage, view.viewport);
  sky.draw_coverage(coverage, sky_view, pipelines);
  coverage.end();
  std::optional<vk::TimestampWrites> end;
  if (view.view.timing) end = view.view.timing->writes(std::nullopt, kFlareEndSlot);
  auto flare = encoder.begin_render_pass({std::string(kFlareLabel),
                                          {{resolved, {}, vk::LoadOp::Load, vk::StoreOp::Store, {}}},
                                          std::nullopt,
                                          std::move(end)});
  set_view_rect(flare, view.viewport);
  sky.draw_flare(flare, sky_view, pipelines);
  flare.end();
}

// The smoke sprite pass's steps inside the soft stage, between the effects' depth resolve and
// their soft draws: the half-size smoke, then the thin puffs and the composite in a pass of their
// own over the resolved scene. Nothing while the view's scene has no smoke to draw.
effects::SoftSmoke soft_smoke(renderer::Renderer& renderer, const ViewContext& view) {
  const smoke::sprites::SpritesPass& sprites = renderer.sprites();
  const std::uint32_t live = smoke::sprites::live_rings(*view.request.scene);
  if (!sprites.drawable(live)) return {};
  const smoke::sprites::SpritesDraw draw{view.device,
                                         view.view.sprites,
                                         live,
                                         view.targets,
                                         {view.viewport.width, view.viewport.height},
                                         view.view.timing ? &*view.view.timing : nullptr};
  // Both steps run later, inside the soft stage, after this function has returned. `draw` is a
  // local and is therefore copied into each, while the sprite pass and `view` are held by
  // reference and must live until the steps have run.
  return {[&sprites, draw](vk::CommandEncoder& encoder) { (void)sprites.record_half(encoder, draw); },
          [&sprites, draw, &view](vk::CommandEncoder& encoder) {
            std::optional<vk::TimestampWrites> stamps;
            if (draw.timing) stamps = draw.timing->writes(kSoftSmokeStartSlot, kSoftSmokeEndSlot);
            auto pass = encoder.begin_render_pass({std::string(kSoftSmokeLabel),
                                                   {{view.targets.resolved.texture.get(), {}, vk::LoadOp::Load,
                                                     vk::StoreOp::Store, {}}},
                                                   std::nullopt,
                                                   std::move(stamps)});
            set_view_rect(pass, view.viewport);
            (void)sprites.draw_soft(pass, draw);
            pass.end();
          }};
}

// The effects of the view over the resolved scene: their list, the planar depth, the smoke's soft
// part, then the soft draws. They read this view's cull decisions and poses, so without the
// view's own cull (`culled`) no ship is listed.
void record_soft(renderer::Renderer& renderer, vk::CommandEncoder& encoder, const ViewContext& view, bool culled) {
  const scene::Scene* scene = view.request.scene->scene();
  if (!scene) return;
  const auto& kinds = renderer.mesh().kind_buffers();
  const auto& targets = view.targets;
  // `culled` is handed on instead of ending the call, so the smoke steps still reach the soft
  // stage when no ship is listed. ShieldHits at level 0 turns its flag off, and any other level
  // turns it on.
  const effects::ViewFrame frame{view.device,
                                 effects::scene_buffers(*scene),
                                 view.request.scene->ship_rows,
                                 view.view.effects,
                                 view.view.view.get(),
                                 view.view.cull_params.get(),
                                 renderer.cull().decisions().get(),
                                 renderer.cull().poses().get(),
                                 {kinds.effects.get(), kinds.engines.get(), kinds.kinds.get()},
                                 targets.depth.texture.get(),
                                 targets.planar_depth.texture.get(),
                                 targets.resolved.texture.get(),
                                 view.viewport,
                                 (*view.request.quality)[quality::Knob::ShieldHits].value != 0,
                                 culled,
                                 view.view.timing ? &*view.view.timing : nullptr};
  renderer.effects().record(encoder, frame, soft_smoke(renderer, view));
}

// The view's cull, once the whole kernel set is built and the scene has its tables; the first
// drawn view of a scene also steps the scene's turret aim. True when it recorded.
bool record_cull(renderer::Renderer& renderer, vk::CommandEncoder& encoder, const ViewContext& view,
                 const sc::View& record, const cull::ReadyKernels& kernels, bool first) {
  const pass::ViewRequest& request = view.request;
  const auto scene = cull::scene_tables(*request.scene);
  // False makes draw_view treat the cull as absent: the light lists are cleared, and the later
  // steps are told not to rely on its poses.
  if (!scene) return false;
  const cull::CullView cull_view{view.view.view.get(),
                                 view.view.cull_params.get(),
                                 record,
                                 (*request.quality)[quality::Knob::MeshDistance],
                                 view.clip.near_a,
                                 view.clip.near_b,
                                 view.view.timing ? &*view.view.timing : nullptr};
  // Several views may show the same scene, so `first` keeps the turret aim from being stepped
  // again for each of them.
  renderer.cull().record(view.device, view.queue, encoder, kernels, cull_view, cull::mesh_tables(renderer.mesh()),
                         *scene, first, request.time.tick, request.time.fraction);
  return true;
}

// The view's lights from the scene's sources where this view's cull placed them. Without that
// cull the poses and decisions belong to another view or frame, so the lists are only cleared.
void record_lights(renderer::Renderer& renderer, vk::CommandEncoder& encoder, const ViewContext& view,
                   const sc::LightCounts& counts, bool culled) {
  timing::ViewTiming* timing = view.view.timing ? &*view.view.timing : nullptr;
  const auto scene = culled ? lights::lights_scene(*view.request.scene, renderer.cull(), renderer.mesh()) : std::nullopt;
  if (scene) {
    renderer.lights().record(view.device, encoder, view.view.lights, counts, *scene, timing);
  } else {
    // Reached without a cull, and also when lights_scene has nothing to give after one. The clear
    // must still be recorded, because record_smoke binds these light buffers next and would
    // otherwise find older lists in them.
    renderer.lights().record_empty(encoder, view.view.lights, timing);
  }
}

// The overlay over the finished view in the surface, once its pipelines are built and the scene
// keeps overlays. It reads this view's cull outputs, recorded earlier in the same encoder.
void record_overlay(renderer::Renderer& renderer, vk::CommandEncoder& encoder, const ViewContext& view,
                    const sc::View& record, const vk::Texture& surface, const std::optional<gpu::FontAtlas>& font) {
  // The size and the texture pointer below are both set or both absent, depending on the font. The
  // pointer leads into the caller's atlas, which must therefore live through this call.
  std::optional<std::array<float, 2>> atlas_size;
  if (font) atlas_size = std::array<float, 2>{float(font->width), float(font->height)};
  const scene::Scene* scene = view.request.scene->scene();
  if (!scene) return;
  // This is the view's rectangle on the surface, while view.viewport is the one in the targets.
  // The overlay needs both because it draws on the surface but is given the targets' depth, and
  // the two sizes may differ.
  const pass::Viewport rect{view.origin.x, view.origin.y, view.size.width, view.size.height};
  renderer.overlay().record(encoder, overlay::OverlayFrame{view.device,
                                                           view.queue,
                                                           *scene,
                                                           view.view.overlay,
                                                           view.view.view.get(),
                                                           record,
                                                           renderer.cull().decisions().get(),
                                                           renderer.cull().poses().get(),
                                                           renderer.mesh().kind_buffers().kinds.get(),
                                                           view.targets.depth.texture.get(),
                                                           surface,
                                                           rect,
                                                           view.viewport,
                                                           view.pixels_per_point,
                                                           view.request.time,
                                                           view.view.timing ? &*view.view.timing : nullptr,
                                                           atlas_size,
                                                           font ? &font->texture : nullptr,
                                                           &renderer.mesh().kind_buffers().poses.get(),
                                                           renderer.mesh().assets().installed()});
}

// Writes the view's buffers first, then records the passes in the order their inputs become ready.
// `now` goes only to the post chain, and `first` only to the cull.
void draw_view(renderer::Renderer& renderer, vk::CommandEncoder& encoder, const ViewContext& view,
               const vk::Texture& surface, std::chrono::steady_clock::time_point now,
               const cull::ReadyKernels* cull_kernels, bool first, const std::optional<gpu::FontAtlas>& font) {
  const pass::ViewRequest& request = view.request;
  const scene::SceneHandle& scene = *request.scene;
  const quality::Quality& quality = *request.quality;

  // One record serves the GPU buffer, the cull and the overlay, so all three work from the same
  // view values.
  const sc::View record = view_record(request, view.viewport, view.clip);
  view.queue.write_buffer(view.view.view.get(), 0, std::as_bytes(std::span<const sc::View, 1>(&record, 1)));
  // Read once for both the light parameters and the light_counts call below, so the two follow the
  // same quality level.
  const quality::Level light_count = quality[quality::Knob::LightCount];
  write(view.queue, view.view.lights.shading.params.get(),
        light_params(scene, light_count, view.viewport, *request.tuning));
  write(view.queue, view.view.effects.params.get(),
        effect_params(request.time, scene, quality[quality::Knob::Ribbons], *request.tuning));
  write(view.queue, view.view.round_params.get(), round_params(scene));

  // Stays false when the kernels are not ready or record_cull finds no scene tables. The passes
  // below are recorded all the same, so the view is still drawn, without the parts that need its
  // cull.
  bool culled = false;
  markers::encoder_group(encoder, kCullGroup, [&](vk::CommandEncoder& e) {
    if (cull_kernels) culled = record_cull(renderer, e, view, record, *cull_kernels, first);
  });
  markers::encoder_group(encoder, kLightsGroup, [&](vk::CommandEncoder& e) {
    record_lights(renderer, e, view, light_counts(scene, light_count), culled);
  });
  record_smoke(renderer, encoder, view);
  markers::encoder_group(encoder, kSceneGroup, [&](vk::CommandEncoder& e) { record_scene(renderer, e, view, culled); });
  // Follows the scene pass because it reads the depth stored there and draws over the resolved
  // colour.
  markers::encoder_group(encoder, kSoftGroup, [&](vk::CommandEncoder& e) { record_soft(renderer, e, view, culled); });
  // Without flare pipelines the stage is left out, and the post chain gets the resolved scene as
  // the soft stage left it.
  if (const auto flares = renderer.sky().flares()) {
    markers::encoder_group(encoder, kFlareGroup,
                           [&](vk::CommandEncoder& e) { record_flares(renderer.sky(), *flares, e, view); });
  }
  // Brings the picture from the shared targets to the view's place on the surface, so it must be
  // recorded before the next view draws into those targets.
  renderer.post().record_at(view.queue, view.view.post, encoder,
                            {surface, view.origin, view.size, view.viewport, post::PostTuning::from(request.tuning->post),
                             view.view.timing ? &*view.view.timing : nullptr},
                            now);
  // Comes after the post chain, which would otherwise paint over the overlay on the surface.
  record_overlay(renderer, encoder, view, record, surface, font);
  // Must follow the passes above, since they write the timestamps it resolves.
  if (view.view.timing) view.view.timing->resolve(encoder);
}

}  // namespace

void draw(renderer::Renderer& renderer, const vk::Device& device, const vk::Queue& queue, vk::CommandEncoder& encoder,
          const vk::Texture& surface, const gpu::FrameRequest& request, const pass::FramePlan& plan,
          const cull::ReadyKernels* cull_kernels, std::chrono::steady_clock::time_point start,
          const std::optional<gpu::FontAtlas>& font) {
  record_clear(encoder, surface);
  const float pixels_per_point = request.ui ? request.ui->pixels_per_point : 1.0f;
  // The shorter list sets the count, so neither index below can run past its end.
  const std::size_t count = std::min(plan.views.size(), request.views.size());
  bool culled = false;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& drawn = plan.views[i];
    // A view without a plan is skipped but the index still moves on, which keeps plan and request
    // paired: with only views 0 and 2 planned, view 2 still reads request 2.
    if (!drawn) continue;
    // A planned view must carry its handle, scene, tuning and quality, because all four pointers
    // are followed from here on without a null test.
    const pass::ViewRequest& view = request.views[i];
    // The context keeps a reference to this clip frame, so it must stay alive until draw_view
    // returns.
    const view::ClipFrame clip = clip_frame(view, renderer.mesh().kind_tables());
    const ViewContext context{clip,  *view.view,    view,        renderer.targets(), device,
                              queue, drawn->origin, drawn->size, drawn->viewport,    pixels_per_point};
    // Each view gets the same `start` as its time, so the post chains of one frame agree on the
    // clock.
    draw_view(renderer, encoder, context, surface, start, cull_kernels, drawn->first, font);
    culled = culled || cull_kernels != nullptr;
  }
  // The demand of every view of the frame goes back in one copy; none when nothing was culled.
  if (culled) renderer.cull().read_back(encoder);
  static_cast<void>(font);
}

}  // namespace vey_render::frame
