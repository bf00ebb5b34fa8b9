#include "vey-render/src/gpu_root/gpu.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <malloc.h>
#include <system_error>
#include <thread>

#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/panic_hook/context.hpp"
#include "vey-common/src/parallel/cores.hpp"
#include "vey-common/src/thread/identity.hpp"
#include "vey-render/src/frame/draw.hpp"
#include "vey-render/src/frame/plan.hpp"
#include "vey-render/src/gpu/failure_watch.hpp"
#include "vey-render/src/gpu/fit.hpp"
#include "vey-render/src/gpu/indirect_validation.hpp"
#include "vey-render/src/gpu/ui_renderer_steps.hpp"
#include "vey-render/src/gpu_root/instance_ahead.hpp"
#include "vey-render/src/markers/markers.hpp"
#include "vey-render/src/os/budget.hpp"
#include "vey-render/src/overlay/kept/scene_overlays.hpp"
#include "vey-render/src/pipeline/cache.hpp"
#include "vey-render/src/renderer/sampled.hpp"
#include "vey-render/src/renderer/scene_parts.hpp"
#include "vey-render/src/scene/scene.hpp"

namespace vey_render::gpu_root {

VEY_LOG_TARGET("vey_render::gpu");

namespace {

using vey_common::isolation::tree::SpawnTree;
using vey_common::isolation::tree::SpawnTreeNode;
using vey_common::isolation::tree::ThreadSpawnTreeNode;
using Clock = std::chrono::steady_clock;

// The window's drawable size in physical pixels.
std::pair<std::uint32_t, std::uint32_t> inner_size(SDL_Window* window) {
  int width = 0;
  int height = 0;
  SDL_Vulkan_GetDrawableSize(window, &width, &height);
  return {static_cast<std::uint32_t>(std::max(width, 0)), static_cast<std::uint32_t>(std::max(height, 0))};
}

// The cache of this build and adapter in the settings' folder, when there is one; a failure to
// open it is logged and the build goes on without it.
std::optional<pipeline::cache::OpenCache> open_cache(const quality::RenderSettings& settings,
                                                     const vk::Device& device) {
  if (!settings.cache_dir) return std::nullopt;
  auto opened = [&]() -> std::expected<pipeline::cache::OpenCache, pipeline::cache::CacheError> {
    const auto key = VEY_TRY(pipeline::cache::CacheKey::of(device.adapter_info()));
    return pipeline::cache::OpenCache::open(*settings.cache_dir, key, device);
  }();
  if (opened) return std::move(*opened);
  VEY_WARN(kCacheNotOpened, "error"_f = vey_common::error::json(opened.error()));
  return std::nullopt;
}

// The CPU time of every thread of the process so far.
std::chrono::nanoseconds process_cpu() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::uint32_t saturating_pixels(const vk::SurfaceConfiguration& config) {
  const std::uint64_t pixels = std::uint64_t{config.width} * config.height;
  return pixels > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                            : static_cast<std::uint32_t>(pixels);
}

// A failure of the GPU layer before or at the device request, as the build reports it: its own
// words, with the adapter's summary once there is one.
auto no_device(std::optional<gpu::AdapterSummary> adapter = std::nullopt) {
  return [adapter = std::move(adapter)](vk::SetupError&& error) {
    return gpu::build_error::NoDevice{adapter, vk::display(error)};
  };
}

}  // namespace

std::optional<vk::TextureFormat> surface_format(std::span<const vk::TextureFormat> offered) {
  const auto srgb = [](vk::TextureFormat f) {
    return f == vk::TextureFormat::Bgra8UnormSrgb || f == vk::TextureFormat::Rgba8UnormSrgb;
  };
  if (const auto first = std::ranges::find_if(offered, srgb); first != offered.end()) return *first;
  if (offered.empty()) return std::nullopt;
  return offered.front();
}

BuildHooks BuildHooks::system() {
  BuildHooks hooks;
  hooks.make_instance = []() -> MadeInstance {
    if (auto ahead = take_instance_ahead()) return std::move(*ahead);
    return vk::Instance::create({.debug = markers::on()});
  };
  hooks.request_adapter = [](const vk::Instance& instance,
                             const vk::Surface& surface) -> std::expected<vk::Adapter, vk::SetupError> {
    auto adapters = instance.adapters();
    if (adapters.empty()) return std::unexpected(vk::setup_error::NoAdapter{});
    for (auto& adapter : adapters) {
      if (surface.presents_from(adapter)) return std::move(adapter);
    }
    return std::unexpected(vk::setup_error::NoPresentingAdapter{static_cast<std::uint32_t>(adapters.size())});
  };
  hooks.now = [] { return Clock::now(); };
  hooks.frame_clock = [] { return Clock::now(); };
  hooks.sleep = [](const ThreadSpawnTreeNode& node, std::chrono::nanoseconds d) { return node.sleep(d); };
  hooks.make_surface = gpu::default_surface_maker();
  hooks.make_ui = gpu::ui_renderer_steps;
  hooks.hand_back_heap = [] {
    try {
      vey_common::thread::start_named("heap-trim", [] { ::malloc_trim(0); }).detach();
    } catch (const std::system_error&) {
      ::malloc_trim(0);
    }
  };
  return hooks;
}

Gpu::Gpu(renderer::Renderer renderer, std::unique_ptr<gpu::UiSteps> ui, pipeline::Pool pool, pipeline::Ahead ahead,
         pipeline::Warming warming, gpu::Context context, vk::Instance instance, vk::Surface surface,
         gpu::failure::Slot failure, gpu::SurfaceMaker make_surface, std::function<Clock::time_point()> frame_clock,
         std::function<void()> hand_back_heap)
    : renderer_(std::move(renderer)),
      ui_(std::move(ui)),
      pool_(std::move(pool)),
      ahead_(std::move(ahead)),
      warming_(std::move(warming)),
      context_(std::move(context)),
      instance_(std::move(instance)),
      surface_(std::move(surface)),
      failure_(std::move(failure)),
      make_surface_(std::move(make_surface)),
      frame_clock_(std::move(frame_clock)),
      hand_back_heap_(std::move(hand_back_heap)),
      cpu_at_build_(process_cpu()) {}

std::expected<SpawnTree<Gpu>, gpu::GpuBuildError> Gpu::build(
    const std::shared_ptr<vey_common::isolation::record::Recorded>& recorded, SDL_Window* window,
    bool after_device_lost, const quality::RenderSettings& settings, BuildHooks hooks) {
  const auto defaults = BuildHooks::system();
  if (!hooks.make_instance) hooks.make_instance = defaults.make_instance;
  if (!hooks.request_adapter) hooks.request_adapter = defaults.request_adapter;
  if (!hooks.now) hooks.now = defaults.now;
  if (!hooks.frame_clock) hooks.frame_clock = defaults.frame_clock;
  if (!hooks.sleep) hooks.sleep = defaults.sleep;
  if (!hooks.make_surface) hooks.make_surface = defaults.make_surface;
  if (!hooks.make_ui) hooks.make_ui = defaults.make_ui;
  if (!hooks.hand_back_heap) hooks.hand_back_heap = defaults.hand_back_heap;

  return SpawnTree<Gpu>::make(recorded, kTreeName, [&](SpawnTreeNode root) -> std::expected<Gpu, gpu::GpuBuildError> {
    using namespace gpu::build_error;
    auto instance = VEY_TRY(hooks.make_instance(), no_device());
    const bool robust = gpu::indirect_validation(std::getenv(gpu::kNoIndirectValidationVariable.data()));
    const auto [width, height] = inner_size(window);

    auto surface = VEY_TRY(hooks.make_surface(instance, window), no_device());

    const auto start = hooks.now();
    const ThreadSpawnTreeNode node(root.node());
    const auto adapter =
        VEY_TRY(gpu::search_adapter(after_device_lost, start,
                               {.request = [&] { return hooks.request_adapter(instance, surface); },
                                .now = hooks.now,
                                .sleep = [&](std::chrono::nanoseconds d) { return hooks.sleep(node, d); },
                                .seed = hooks.search_seed}),
                no_device());

    const auto summary = gpu::AdapterSummary::of(adapter.info());
    std::vector<std::string> offered;
    for (const vk::Adapter& each : instance.adapters()) {
      offered.push_back(fmt::format("{} ({})", each.info().name, vk::display(each.info().device_type)));
    }
    VEY_INFO(kAdapterTaken, "adapter"_f = display(summary), "type"_f = vk::display(adapter.info().device_type),
             "why"_f = kAdapterWhy, "offered"_f = vey_common::error::debug_text(offered));
    auto descriptor = VEY_TRY(gpu::device_descriptor(gpu::AdapterProfile::of(adapter)),
                              [&](gpu::Missing&& missing) { return Unsupported{summary, std::move(missing)}; });
    descriptor.robust_buffer_access = robust;

    const auto capabilities = surface.capabilities(adapter);
    const auto format = surface_format(capabilities.formats);
    if (!format) return std::unexpected(gpu::build_error::NoSurfaceFormat{summary});
    VEY_INFO(kPresentModeConfigured, "mode"_f = vey_common::error::debug_text(settings.present_mode),
             "offered"_f = vey_common::error::debug_text(capabilities.present_modes));

    auto device = VEY_TRY(adapter.request_device(descriptor), no_device(summary));
    auto slot = gpu::failure::failure_slot(device);
    vey_common::panic_hook::report_context().adapter.set(display(summary));

    vk::SurfaceConfiguration config{*format, width, height, settings.present_mode};
    // The UI draws through a plain view of an sRGB surface, so that it blends coded values.
    if (vk::is_srgb(*format)) config.view_formats = {*vk::srgb_twin(*format)};
    if (width != 0 && height != 0) surface.configure(device, config);
    if (hooks.device_made) hooks.device_made(device);
    auto memory = memory::Memory::of(device);

    auto fitted = VEY_TRY(gpu::fit_renderer(device, memory, settings, *format,
                                       [&](const pass::ContextView& context, std::vector<pipeline::PipelineJob>& jobs) {
                                         return renderer::Renderer::make(context, {width, height}, kSkyImageSize,
                                                                         jobs);
                                       }),
                          [&](gpu::FitFailure&& failure) { return gpu::build_error::OutOfMemory{summary, std::move(failure)}; });

    auto ui = hooks.make_ui(device, memory, *format, fitted.jobs);
    if (hooks.jobs_made) hooks.jobs_made(fitted.jobs);
    // The helpers, the warm-up and the build workers take the jobs in one order (the first screen's
    // first), so that no worker holds a pipeline back for long waiting on a helper still elsewhere.
    auto cache = open_cache(fitted.settings, device);
    fitted.jobs = pipeline::ordered(std::move(fitted.jobs), cache ? &cache->dir.times : nullptr);
    const unsigned processors = hooks.spawn.processors.value_or(vey_common::parallel::cores());
    // Where Mesa's cache holds every pipeline's code already, the frame's device loads it itself.
    auto warm = pipeline::WarmRecord::of(pipeline::mesa_cache_folder(), fitted.jobs, adapter.info(),
                                         fmt::format("surface format {}", static_cast<int>(*format)));
    const std::size_t helpers = hooks.helpers.value_or(
        warm.holds() ? 0 : pipeline::helper_count(adapter.info().device_type, fitted.jobs.size(), processors));
    if (!hooks.helper_device) hooks.helper_device = pipeline::helper_device(markers::on(), adapter.info(), descriptor);
    auto ahead = VEY_TRY(pipeline::Ahead::start(root, fitted.jobs, std::move(hooks.helper_device),
                                                      {.helpers = helpers, .sampled = renderer::sampled()}),
                         vey_common::error::into<Spawn>);
    auto warming = pipeline::Warming::of(fitted.jobs, ahead.progress());
    warming.keep_when_done(std::move(warm));
    // No pass draws a pipeline before its code was compiled ahead: drawn earlier, lavapipe compiles
    // it on the frame's queue, and every present waits behind that compile.
    if (!hooks.spawn.may_settle) {
      hooks.spawn.may_settle = [progress = ahead.progress()](std::size_t job) { return progress->passed(job); };
    }
    auto pool = VEY_TRY(pipeline::spawn(root, std::move(fitted.jobs), device, std::move(cache), std::move(hooks.spawn)),
                        vey_common::error::into<Spawn>);

    auto queue = device.queue();
    gpu::Context context{std::move(memory), device, std::move(queue), std::move(fitted.settings), config};
    return Gpu(std::move(fitted.renderer), std::move(ui), std::move(pool), std::move(ahead), std::move(warming),
               std::move(context),
               std::move(instance), std::move(surface), std::move(slot), std::move(hooks.make_surface), std::move(hooks.frame_clock),
               std::move(hooks.hand_back_heap));
  });
}

void Gpu::configure(std::uint32_t width, std::uint32_t height) {
  shown_.lost();
  context_.config.width = width;
  context_.config.height = height;
  if (context_.has_area()) surface_.configure(context_.device, context_.config);
  if (auto resized = renderer_.resize(context_.view(), {width, height}); !resized) {
    gpu::failure::record_failure(failure_, gpu::OverBudget{resized.error()});
  }
}

std::expected<vey_render::renderer::ViewHandle, memory::OutOfBudget> Gpu::open_view() {
  return renderer_.open_view(context_.view());
}

std::expected<void, vey_render::assets::InstallError> Gpu::set_sky(vey_asset::sky::SkyFile sky) {
  ++installs_;
  return renderer_.sky().set_sky_in_steps(context_.queue, std::move(sky));
}

std::expected<vey_render::renderer::SceneHandle, renderer::OpenSceneError> Gpu::open_scene(
    const std::optional<vey_asset::field::FieldLayout>& field) {
  std::vector<vey_render::scene::KindId> rock_kinds;
  if (field) rock_kinds = VEY_TRY(renderer_.rock_kinds(field->rock_kinds));
  const auto kind_named = [this](const vey_protocol::AssetName& name) { return renderer_.mesh().kind_named(name); };
  renderer::SceneHandle scene(
      VEY_TRY(scene::Scene::open(context_.view(), field ? &*field : nullptr, kind_named, renderer::scene_parts())));
  scene.rock_kinds = std::move(rock_kinds);
  return scene;
}

std::expected<vey_render::assets::KindId, assets::InstallError> Gpu::install_kind(const vey_protocol::AssetName& name,
                                                                      assets::KindFiles files) {
  ++installs_;
  return renderer_.mesh().install(context_.view(), name, std::move(files));
}

std::expected<void, vey_render::assets::InstallError> Gpu::set_rock_material(vey_asset::rock::RockMaterialFile file) {
  ++installs_;
  VEY_TRY(renderer_.mesh().set_rock_material(context_.view(), std::move(file)), vey_render::assets::out_of_budget);
  return {};
}

std::expected<void, vey_render::assets::InstallError> Gpu::set_smoke(vey_asset::smoke::SmokeFile smoke) {
  ++installs_;
  VEY_TRY(renderer_.sprites().set_flipbook(context_.view(), smoke), vey_render::assets::out_of_budget);
  return {};
}

void Gpu::set_overlays(renderer::SceneHandle& scene, const overlay::Overlays& overlays) {
  scene::Scene* open = scene.scene();
  if (open == nullptr) return;  // a handle of figures only: no scene to keep them
  // The client hands them over every frame, mostly unchanged.
  const auto changed = open->part<overlay::SceneOverlays>().set_overlays(context_.view(), overlays);
  if (!changed) {
    gpu::failure::record_failure(failure_, gpu::OverBudget{changed.error()});
  } else if (*changed) {
    ++scene.changes;
  }
}

std::optional<vey_render::gpu::FrameError> Gpu::take_pipelines() {
  auto outcome = pool_.try_join();
  if (!outcome) return std::nullopt;
  if (*outcome) {
    features_off_ = std::move(**outcome);
    next_feature_off_ = 0;
    pipelines_done_ = true;
    return std::nullopt;
  }
  return std::visit(
      [](auto&& failure) -> gpu::FrameError {
        using F = std::decay_t<decltype(failure)>;
        if constexpr (std::is_same_v<F, pipeline::PipelineFailed>) {
          return gpu::frame_error::Pipeline{std::move(failure)};
        } else {
          return gpu::frame_error::Panicked{std::move(failure)};
        }
      },
      std::move(outcome->error()));
}

std::uint8_t Gpu::residency() {
  if (!pipelines_done_) return gpu::kResidencyBuilding;
  return renderer_.mesh().residency_settled() ? gpu::kResidencySettled : gpu::kResidencyMoving;
}

gpu::FrameMemory Gpu::memory_figures() const {
  if (context_.memory.keeps_device()) {
    if (const auto figures = os::budget::imp::read(context_.device)) {
      return {gpu::FrameMemory::Source::System, figures->recommended, figures->current};
    }
  }
  const std::uint64_t counted = context_.memory.total();
  return {gpu::FrameMemory::Source::Counted, counted, counted};
}

std::expected<vey_render::gpu::Frame, gpu::FrameError> Gpu::frame(SDL_Window* window, const gpu::FrameRequest& request) {
  // The textures the UI toolkit dropped go on every path out of the frame.
  struct Release {
    gpu::UiSteps& ui;
    const ui::UiFrame* frame;
    ~Release() { ui.release(frame); }
  } release{*ui_, request.ui};

  ui_->upload(context_.device, request.ui);
  if (auto failed = take_pipelines()) return std::unexpected(std::move(*failed));

  const auto start = Clock::now();
  // Completes the read-backs and frees what the GPU is done with, before "prepare" drains them.
  context_.device.poll(vk::Wait::no);
  if (!ready_told_ && warmed()) {
    ready_told_ = true;
    const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    // The build workers' compiles freed about 140 MiB that malloc keeps resident in their arenas
    // after the workers end: handed back once, here, where the build is over.
    hand_back_heap_();
    VEY_INFO(kGraphicsReady, "since_build_ms"_f = ms(Clock::now() - built_at_),
             "compiled_ahead_ms"_f = ms(ahead_.progress()->compile_time()),
             "process_cpu_ms"_f = ms(process_cpu() - cpu_at_build_));
  }
  {
    auto span = VEY_SPAN(vey_common::logging::Level::Trace, "prepare");
    auto inside = span.enter();
    const vey_render::labels::LabelFrame* label_frame = request.ui && request.ui->labels ? &*request.ui->labels : nullptr;
    const float pixels_per_point = request.ui ? request.ui->pixels_per_point : 1.0f;
    if (auto prepared = renderer_.prepare(context_.view(), request.views, label_frame, pixels_per_point); !prepared) {
      gpu::failure::record_failure(failure_, gpu::OverBudget{prepared.error()});
    }
  }
  // A zero step (the memory no submission used yet: vk::Queue::zero_step) and the warm-up's next
  // draw, once an earlier frame was presented (the window's first picture waits for neither): after
  // this frame's present (or as a frame that presents nothing ends), so that they run while the main
  // thread waits for the next frame rather than between a frame's submission and its present, which
  // waits for the queue to finish both. Every frame that ends without an error takes them: a window
  // that presents nothing for a while (minimised, or a window system that stopped handing back
  // images) must not hold the graphics back from getting ready.
  const auto queue_steps = [this, shown_before = presented_] {
    if (!shown_before) return;
    if (!context_.queue.stepping()) renderer_.sky().upload_step(context_.queue, kUploadStepBytes);
    static_cast<void>(context_.queue.zero_step(kZeroStepBytes));
    warming_.step(context_.device, context_.queue, pipelines_done_);
  };
  if (auto stored = gpu::failure::recorded(failure_)) return std::unexpected(gpu::frame_error::Gpu{std::move(*stored)});
  if (!context_.has_area()) {
    // A window with no area (minimised) presents nothing, but its warm-up still goes on off-screen.
    queue_steps();
    return gpu::Skipped{false};
  }
  const auto prepare_time = Clock::now() - start;
  // The passes begin to draw as their pipelines come, so the views' picture is settled only once
  // every pipeline is built. The warm-up draws off-screen and changes no picture: a lobby's still
  // view is kept while it runs, which leaves the frame's queue to the warm-up.
  const auto views_key =
      still_.key(request.views, pipelines_done_ ? std::optional(installs_) : std::nullopt, frame_clock_());
  const auto key = gpu::ShownPicture::key(views_key, ui_->picture_key(request.ui), context_.config);
  // A still picture is presented again now and then from its kept copy (gpu/kept_image.hpp).
  const auto now = frame_clock_();
  const bool again = shown_.shows(key) && kept_.due(now) && kept_.holds(context_.config);
  if (shown_.shows(key) && !again) {
    gpu::Drawn kept;
    kept.kept = true;
    kept.cpu = std::chrono::duration_cast<std::chrono::nanoseconds>(prepare_time);
    fill_report(kept, request);
    queue_steps();
    return kept;
  }

  std::optional<gpu::Acquired> acquired;
  {
    auto span = VEY_SPAN(vey_common::logging::Level::Trace, "acquire");
    auto inside = span.enter();
    auto got = acquire(surface_, instance_, context_, window, make_surface_);
    // Whatever ended the acquire may have left the window's image behind (a surface configured
    // or made anew).
    if (!std::holds_alternative<gpu::Acquired>(got)) shown_.lost();
    if (auto* skipped = std::get_if<gpu::Skipped>(&got)) {
      queue_steps();
      return *skipped;
    }
    if (auto* repair = std::get_if<gpu::SurfaceRepairFailed>(&got)) {
      return std::unexpected(gpu::frame_error::Surface{std::move(*repair)});
    }
    acquired.emplace(std::move(std::get<gpu::Acquired>(got)));
  }

  const auto record_start = Clock::now();
  auto encoder = context_.device.create_command_encoder(kFrameEncoderLabel);
  {
    auto span = VEY_SPAN(vey_common::logging::Level::Trace, "record");
    auto inside = span.enter();
    const auto& target = acquired->texture.texture;
    if (again) {
      kept_.restore(encoder, target);
    } else {
      record(encoder, target, request);
      if (key) kept_.keep(context_.device, encoder, target);
    }
  }
  {
    auto span = VEY_SPAN(vey_common::logging::Level::Trace, "submit");
    auto inside = span.enter();
    context_.queue.submit(encoder.finish());
  }
  gpu::Drawn drawn;
  drawn.cpu = std::chrono::duration_cast<std::chrono::nanoseconds>(prepare_time + (Clock::now() - record_start));
  {
    auto span = VEY_SPAN(vey_common::logging::Level::Trace, "present");
    auto inside = span.enter();
    // A lost device or exhausted memory here reaches the failure slot through the layer; the next
    // frame's failure check ends the run with it.
    static_cast<void>(surface_.present(std::move(acquired->texture)));
    presented_ = true;
    shown_.presented(key);
    kept_.presented(now);
  }
  if (acquired->suboptimal && context_.has_area()) {
    surface_.configure(context_.device, context_.config);
    shown_.lost();
  }
  queue_steps();
  drawn.kept = again;
  fill_report(drawn, request);
  return drawn;
}

void Gpu::record(vk::CommandEncoder& encoder, const vk::Texture& target, const gpu::FrameRequest& request) {
  // A frame with views may draw the sky: its image is written whole first.
  if (!request.views.empty()) renderer_.sky().finish_upload(context_.queue);
  const auto cull_kernels = renderer_.cull().kernels();
  const auto plan = frame::plan(renderer_, request.views, {context_.config.width, context_.config.height});
  if (auto uploaded = renderer_.upload(context_.view(), encoder, cull_kernels ? &*cull_kernels : nullptr, plan);
      !uploaded) {
    gpu::failure::record_failure(failure_, gpu::OverBudget{uploaded.error()});
  }
  frame::draw(renderer_, context_.device, context_.queue, encoder, target, request, plan,
              cull_kernels ? &*cull_kernels : nullptr, frame_clock_(), ui_->font_atlas());
  if (ui_->draws(request.ui)) {
    markers::encoder_group(encoder, kUiGroup,
                           [&](vk::CommandEncoder& e) {
                             if (auto drawn = ui_->record(context_.device, e, request.ui, target); !drawn) {
                               gpu::failure::record_failure(failure_, gpu::OverBudget{drawn.error()});
                             }
                           });
  }
}

void Gpu::fill_report(gpu::Drawn& drawn, const gpu::FrameRequest& request) {
  drawn.residency = residency();
  drawn.demand_unmet = renderer_.mesh().demand_unmet();
  timings_.clear();
  for (const auto& view : request.views) {
    if (view.view && view.view->timing) timings_.push_back(&*view.view->timing);
  }
  drawn.stage_times = timing::sum(timings_, context_.device.timestamp_period());
  drawn.memory = memory_figures();
  drawn.pixels = saturating_pixels(context_.config);
  if (next_feature_off_ < features_off_.size()) drawn.feature_off = features_off_[next_feature_off_++];
}

}  // namespace vey_render::gpu_root
