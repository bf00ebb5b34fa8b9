/*
 * Owns the render targets and the passes, and drives them through the part of a frame that comes
 * before drawing. Making the renderer and opening a view both build their parts in dependency
 * order, since later parts bind buffers of earlier ones. In a frame, prepare sizes tables and
 * settles the meshes for all requests, then upload records each scene's pending rows and its
 * mirror, effects and trails work into the encoder. A budget refusal from a step goes back to the
 * caller at once, and the steps after it do not run.
 */
#include "vey-render/src/renderer/renderer.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/cull/inputs.hpp"
#include "vey-render/src/markers/markers.hpp"
#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/scene/scene.hpp"
#include "vey-render/src/smoke/trails/scene_trails.hpp"

namespace vey_render::renderer {

namespace {

constexpr std::string_view kSceneUploadsGroup = "SceneUploads";
constexpr std::string_view kMirrorGroup = "Mirror";
constexpr std::string_view kEffectsGroup = "Effects";
constexpr std::string_view kTrailsGroup = "Trails";

constexpr std::uint32_t kUniformUsage = vk::BufferUsage::kUniform | vk::BufferUsage::kCopyDst;

// The scale is read when targets are made, in make and resize, so a changed setting reaches them
// at the next resize.
std::uint32_t render_scale(const pass::ContextView& context) {
  return context.settings.quality[quality::Knob::RenderScale].value;
}

// The camera of a scene's first drawn view, as the trails sample it.
vey_shader_common::View view_of(const pass::ViewRequest& request, const pass::Viewport& viewport) {
  // The tick is narrowed to 32 bits, so a larger one keeps its low bits only. The size comes from
  // the viewport passed in, not from the request.
  return vey_shader_common::View::make(request.pose.eye, request.pose.rotation,
                                       static_cast<std::uint32_t>(request.time.tick), request.time.fraction,
                                       request.pose.fov, static_cast<float>(viewport.width),
                                       static_cast<float>(viewport.height), kNearPlaneM);
}

// The mesh programs read the sky's scene light, the view's sky parameters and its lights.
std::expected<mesh::MeshView, memory::OutOfBudget> open_mesh_view(const pass::ContextView& context,
                                                                  mesh::MeshPass& pass, const vk::Buffer& view,
                                                                  const vk::Buffer& scene_light,
                                                                  const vk::Buffer& sky_params,
                                                                  const lights::LightsShading& lights) {
  // The list is positional: its order must match the buffers the mesh pass expects, and since most
  // entries are plain buffers a swap would still compile.
  return pass.open_view(context, {view, scene_light, sky_params, lights.params.get(), lights.counts.get(),
                                  lights.lights.get(), lights.zbins.get(), lights.masks.get()});
}

}  // namespace

Renderer::Renderer(pass::Targets targets, sky::SkyPass sky, post::PostPass post, cull::CullPass cull,
                   lights::LightsPass lights, mesh::MeshPass mesh, missiles::MissilePass missiles,
                   rounds::RoundsPass rounds, effects::EffectsPass effects, smoke::trails::TrailsPass trails,
                   smoke::sprites::SpritesPass sprites, overlay::OverlayPass overlay)
    : targets_(std::move(targets)), sky_(std::move(sky)), post_(std::move(post)), cull_(std::move(cull)),
      lights_(std::move(lights)), mesh_(std::move(mesh)), missiles_(std::move(missiles)), rounds_(std::move(rounds)),
      effects_(std::move(effects)), trails_(std::move(trails)), sprites_(std::move(sprites)),
      overlay_(std::move(overlay)) {}

std::expected<Renderer, memory::OutOfBudget> Renderer::make(const pass::ContextView& context, pass::Size window, pass::Size sky,
                                                            std::vector<pipeline::PipelineJob>& jobs) {
  // Locals go in reverse order of their making when a later step returns its refusal.
  auto targets = VEY_TRY(pass::Targets::make(context, window, render_scale(context)));
  // The targets have to exist by now: the sky binds their depth and post-processing binds the
  // whole set.
  auto sky_pass = VEY_TRY(sky::SkyPass::make(context, targets.depth, sky, jobs));
  auto post_pass = VEY_TRY(post::PostPass::make(context, targets, jobs));
  auto cull_pass = VEY_TRY(cull::CullPass::make(context, jobs));
  auto lights_pass = VEY_TRY(lights::LightsPass::make(context, jobs));
  auto mesh_pass = VEY_TRY(mesh::MeshPass::make(context, jobs));
  auto missile_pass = VEY_TRY(missiles::MissilePass::make(context, jobs));
  auto rounds_pass = VEY_TRY(rounds::RoundsPass::make(context, jobs));
  auto effects_pass = VEY_TRY(effects::EffectsPass::make(context, jobs));
  auto trails_pass = VEY_TRY(smoke::trails::TrailsPass::make(context, jobs));
  auto sprites_pass = VEY_TRY(smoke::sprites::SpritesPass::make(context, jobs));
  auto overlay_pass = VEY_TRY(overlay::OverlayPass::make(context, jobs));
  return Renderer(std::move(targets), std::move(sky_pass), std::move(post_pass), std::move(cull_pass),
                  std::move(lights_pass), std::move(mesh_pass), std::move(missile_pass), std::move(rounds_pass),
                  std::move(effects_pass), std::move(trails_pass), std::move(sprites_pass), std::move(overlay_pass));
}

// The new targets stay local until post-processing has bound them, so a refusal from either call
// leaves targets_ and the sky's depth binding as they were. Old and new targets exist side by side
// until the move, and the budget has to hold both for that time.
std::expected<void, memory::OutOfBudget> Renderer::resize(const pass::ContextView& context, pass::Size window) {
  auto targets = VEY_TRY(pass::Targets::make(context, window, render_scale(context)));
  VEY_TRY(post_.bind(context, targets));
  sky_.rebind_depth(context, targets.depth);
  // Last, because this releases the old targets, which the passes were bound to until the calls
  // above.
  targets_ = std::move(targets);
  return {};
}

// Everything is built in locals and becomes a ViewHandle only at the end, so a refusal halfway
// releases what was already made and the caller never sees a partial view.
std::expected<ViewHandle, memory::OutOfBudget> Renderer::open_view(const pass::ContextView& context) {
  auto view = VEY_TRY(binding::buffer(context, kViewLabel, kUniformUsage, memory::Subsystem::Targets, kViewBytes));
  auto effects = VEY_TRY(effects_.open_view(context));
  auto round_params = VEY_TRY(
      binding::buffer(context, kRoundParamsLabel, kUniformUsage, memory::Subsystem::Mesh, kRoundParamsBytes));
  auto cull_params =
      VEY_TRY(binding::buffer(context, kCullParamsLabel, kUniformUsage, memory::Subsystem::Mesh, kCullParamsBytes));
  // The lights bind the view, effects, round and cull uniforms, so those four buffers come first;
  // the lights' own buffers then feed the sprites and the mesh view below.
  auto lights = VEY_TRY(lights_.open_view(context, {view.get(), effects.params.get(), round_params.get(), cull_params.get()}));
  auto sky = VEY_TRY(sky_.open_view(context, view.get()));
  // The scene light comes from the renderer's sky pass, while the sky parameters belong to this
  // view; hence the sky view is opened before the sprites and the mesh.
  auto sprites = VEY_TRY(sprites_.open_view(context, {view.get(), lights.shading.params.get(), sky_.scene_light_buffer(),
                                                      sky.params.get(), cull_params.get()}));
  auto mesh = VEY_TRY(open_mesh_view(context, mesh_, view.get(), sky_.scene_light_buffer(), sky.params.get(), lights.shading));
  auto post = VEY_TRY(post_.open_view(context, sky_.scene_light_buffer()));
  auto overlay = VEY_TRY(overlay_.open_view(context));
  auto timing = VEY_TRY(timing::ViewTiming::open(context));
  return ViewHandle{std::move(view),   std::move(effects), std::move(round_params), std::move(cull_params),
                    std::move(lights), std::move(sky),     std::move(sprites),
                    std::move(mesh),   std::move(post),    std::move(overlay),      std::move(timing)};
}

std::expected<std::vector<scene::KindId>, OpenSceneError> Renderer::rock_kinds(
    std::span<const vey_protocol::AssetName> names) const {
  // The qualified name is needed: inside this member a plain rock_kinds would find the member
  // itself and hide the free function. The free function gets the mesh pass's lookup as a
  // callback.
  return renderer::rock_kinds(names, [this](const vey_protocol::AssetName& name) { return mesh_.kind_named(name); });
}

std::expected<void, memory::OutOfBudget> Renderer::prepare(const pass::ContextView& context,
                                                           std::span<const pass::ViewRequest> requests,
                                                           const vey_render::labels::LabelFrame* label_frame,
                                                           float pixels_per_point) {
  // The demand was computed by earlier frames. It is handed on before mesh_.prepare, so that this
  // frame's mesh work can already take it into account; when no result has arrived the mesh pass
  // is not called.
  if (auto demand = cull_.drain_demand()) mesh_.take_demand(std::move(*demand));

  // Without a request there is no view to name a residency level, and going on would prepare the
  // meshes for level 0.
  if (!requests.empty()) {
    quality::Level residency{0};
    // One mesh pass serves all views, so the highest level wins: requests at 1 and 3 prepare for
    // 3.
    for (const pass::ViewRequest& r : requests) residency = std::max(residency, (*r.quality)[quality::Knob::Residency]);
    VEY_TRY(mesh_.prepare(context, residency));
  }

  // Read after mesh_.prepare, so the entries and the need below are counted on the tables as that
  // call left them.
  const auto& kinds = mesh_.kind_tables();
  const auto per_kind = cull_.entries(kinds.kinds, kinds.groups, mesh_.assets().install_number());
  cull::CullNeed need;
  // The loop folds by request, not by scene, so a scene shown in two views is folded in twice.
  for (const pass::ViewRequest& r : requests) {
    const scene::SceneHandle& s = *r.scene;
    need.keep(cull::CullNeed::of(s.ship_rows, s.placed_rows, s.missile_rows, s.instances, s.missile_instances,
                                 per_kind, kinds.fallback));
  }
  VEY_TRY(cull_.prepare(context, need, cull::mesh_tables(mesh_)));
  VEY_TRY(effects_.prepare(context, requests));
  sprites_.prepare(context, requests);
  // The pointers of the last frame may belong to views closed since, so the list is rebuilt each
  // time. It follows the order of the requests, so entry i is the overlay of request i.
  overlay_views_.clear();
  for (const pass::ViewRequest& r : requests) overlay_views_.push_back(&r.view->overlay);
  VEY_TRY(overlay_.prepare(context, requests, overlay_views_, mesh_, label_frame, pixels_per_point));

  // The need is capped at what the mesh pass allows: with a limit of 1000 rows, a need of 1500
  // entries asks for 1000.
  const bool remade = VEY_TRY(mesh_.grow_visible(context, std::min(mesh_.row_limit(), need.entries)));
  // Bind groups made earlier still refer to the replaced buffer, so they have to be made again
  // before anything is drawn with them.
  if (remade) VEY_TRY(mesh_.bind(context));
  return {};
}

// The GPU runs the recorded commands in order, so the order of the groups matters: pending rows
// first for all scenes, then for each scene the mirror, the effects and the trails.
std::expected<void, memory::OutOfBudget> Renderer::upload(const pass::ContextView& context,
                                                          vk::CommandEncoder& encoder,
                                                          const cull::ReadyKernels* cull_kernels,
                                                          const pass::FramePlan& plan) {
  VEY_TRY(markers::encoder_group(encoder, kSceneUploadsGroup, [&](vk::CommandEncoder& e) -> pass::Done {
    // Without the whole kernel set nothing could reach the tables: the rows wait in their scene.
    if (!cull_kernels) return {};
    for (const pass::FrameScene& frame_scene : plan.scenes) {
      scene::SceneHandle& s = *frame_scene.scene;
      // Taking the rows out leaves the scene with an empty set. After a successful upload the
      // taken set is simply dropped.
      scene::PendingRows taken = std::exchange(s.pending, {});
      auto uploaded = cull_.upload(context, e, s, taken, *cull_kernels);
      // The first refusal ends the loop: if the second of three scenes is refused, the third still
      // holds its pending rows untouched, and no mirror, effects or trails work is recorded in
      // this call.
      if (!uploaded) {
        // What the pass could not upload waits for the next frame; a row changed since is newer.
        s.pending.give_back(taken);
        return uploaded;
      }
    }
    return {};
  }));

  const auto missile_kernels = missiles_.kernels();
  // The pointer refers to the local optional above, which outlives the loop. Null means the
  // kernels are not ready, and the missile pass is still called with it.
  const missiles::ReadyKernels* ready_missiles = missile_kernels ? &*missile_kernels : nullptr;
  for (const pass::FrameScene& frame_scene : plan.scenes) {
    // This work is done once per scene however many views show it, so its time is booked to the
    // first drawn view. A scene without a drawn view, or a view without timing, passes null on.
    ViewHandle* first = frame_scene.first ? frame_scene.first->view : nullptr;
    timing::ViewTiming* timing = first && first->timing ? &*first->timing : nullptr;
    VEY_TRY(markers::encoder_group(encoder, kMirrorGroup, [&](vk::CommandEncoder& e) -> pass::Done {
      scene::Scene* scene = frame_scene.scene ? frame_scene.scene->scene() : nullptr;
      if (!scene) return {};
      return missiles_.record(context, e, ready_missiles, scene->part<missiles::Mirror>(), scene->ship_table().get(),
                              frame_scene.time, timing);
    }));
    // The effects lambda returns nothing, so unlike the mirror group there is no refusal to pass
    // on.
    markers::encoder_group(encoder, kEffectsGroup, [&](vk::CommandEncoder& e) {
      const auto& kinds = mesh_.kind_buffers();
      effects_.record_scene(context, e, {kinds.effects.get(), kinds.engines.get(), kinds.kinds.get()}, frame_scene,
                            timing);
    });
    // The trails need a camera, so a scene that no view draws gets its mirror and effects recorded
    // but no trails.
    if (frame_scene.first) {
      const pass::ViewRequest& request = *frame_scene.first;
      const auto view = view_of(request, frame_scene.viewport);
      markers::encoder_group(encoder, kTrailsGroup, [&](vk::CommandEncoder& e) {
        scene::Scene* scene = frame_scene.scene ? frame_scene.scene->scene() : nullptr;
        if (!scene) return;
        // The mirror group was recorded earlier in the same encoder, so the trails read its tables
        // after that work has run.
        const missiles::Mirror& mirror = scene->part<missiles::Mirror>();
        const smoke::trails::MirrorTables tables{mirror.missile_table().get(), mirror.chain_table().get(),
                                                 mesh_.kind_buffers().kinds.get(), mirror.missile_rows()};
        // The trails take camera and tuning from the first view alone; a second view of the same
        // scene with another trail tuning has no say here.
        trails_.record(context, e, scene->part<smoke::trails::SceneTrails>(), tables, frame_scene.time, view,
                       request.tuning->trail, timing);
      });
    }
  }
  return {};
}

}  // namespace vey_render::renderer
