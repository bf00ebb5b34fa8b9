#pragma once
// The client's one handle on drawing. The shell builds it once for its window, tells it about
// resizes and asks it for one frame per redraw; asset loading and the match picture feed it
// through a few thin operations.
//
//   auto tree = VEY_TRY(Gpu::build(recorded, window, after_device_lost, settings));   // tree "pipeline"
//   Gpu& gpu = tree.value();
//   gpu.configure(width, height);                      // each resize, in physical pixels
//   auto frame = gpu.frame(window, {requests, &ui});  // each redraw: Drawn, Skipped or a FrameError
//   …
//   tree.finish(grace);                                // stops the pipeline build threads
//
// The build (in order): the instance (the one started ahead, else a new one with the GPU markers'
// debug flag: instance_ahead.hpp; the indirect-call switch),
// the window's surface, the adapter search (retried up to 10 s by a successor after a lost device),
// the device request from the adapter's features and limits, the surface format (the first sRGB
// one offered, else the first) and present mode, the device, the failure slot, the failure
// reports' adapter field, the surface configuration, the memory line, the renderer fitted one
// RenderScale level lower while it does not fit, the helpers that compile ahead, the UI renderer,
// the pipeline cache (optional) and the pipeline build threads under the tree's root node.
//
// The pipelines' code is compiled ahead on helper devices from the build on (pipeline/ahead.hpp).
// The window's first present used to wait 2–4 s (load 30–35) in vkQueuePresentKHR for the zeroing
// of all the build made, counted per submission: 211 MiB of textures (the sky image 170 MiB, the
// scene's targets 25 MiB) and 1.8 MiB of buffers, which lavapipe fills page fault by page fault.
// The vk layer now zeroes a resource in the first submission that uses it, and frames zero the
// rest after their present, `kZeroStepBytes` a step: the menu's first present came 2.5–5.4 s
// after the start instead of 5.8–8.5 s (medians 3.2 and 7.3 s, warm, 8 threads, load 24–43).
// The join: a new view's memory (18 MiB of light-level masks among it) was zeroed by the match's
// first submission; the client now opens the view at the join ask, and the frames before the
// welcome zero it a step each. A target whose first use is a pass that clears it is not zeroed at
// all (vk/zeroing.cpp). The match's first present came 0.24 s after the welcome instead of 0.44 s
// (medians of 5, interleaved, warm, 8 threads, load 20–24; JoinToMatch in the first-start bench).
// From Return to the welcome the still "Joining..." screen presented nothing (3.8–5.0 s without a
// present, load 22), and the sky install wrote its 170 MiB image in one go: its copy into new
// staging memory held the main thread for seconds (memmove and page faults, perf at load 16–22) and
// the GPU copy rode in one submission. A still picture now presents again from a copy kept of it
// once its last present is 50 ms old (gpu/kept_image.hpp); the sky is written a band of
// `kUploadStepBytes` a frame (sky::SkyPass::upload_step, a band not zeroed first: vk/zeroing.cpp),
// and the join waits for its last band (the client's start_wanted). Measured before that wait, at
// loads of 29–61 (three runs side by side): from Return, the longest present gap fell from 16.0 s
// to 2.7 s (8 threads) and from 18.0 s to 2.2 s (2 threads), and Return → the welcome from 17.4 to
// 5.5–9.4 s; but the join then outran the sky, and the match's first frame wrote its rest in one
// go (no present for over 3 s after the welcome in 7 of 9 runs).
// With the join waiting for the sky, on a quiet machine (load 4-5, warm, medians of 3): from Return
// the longest present gap was 204 ms at 8 threads and 276 ms at 2, Return → the welcome 2.1 and
// 2.2 s, the welcome → the match's first present 103 and 132 ms (0.75 s, 3.3 s and 228 ms at 2
// threads pinned to two cores at load 23).
// Traced since (perf of the main thread, its switches included, and of every thread; warm, 8
// threads, load 14-16), the longest gaps from Return fall in three places. (1) The match's second
// frame baked the UI's font atlas again on the main thread for the sizes the match asks for
// (FontSet::build: 0.25-0.35 s of the main thread's samples, half of it the toolkit copying the
// carried fonts); new sizes now bake off the frame (the client's play/ui/pass/fonts.hpp) and that
// work left the gaps. (2) Presents wait on the queue (0.2-0.6 s): lavapipe's queue thread compiles
// a pipeline's code at its first draw in the match (pipeline/ahead.hpp's FIXME) while the
// compile-ahead helpers and the build workers, still loading the warm cache 2-5 s after Return,
// hold the cores. (3) During the join, an install's material rebuild (assets::Assets::rebind →
// material::Materials::rebuild) makes the view of each new texture in its first bind group, and
// lavapipe's vkCreateImageView builds the view's sampling functions (LLVM, or its disk cache: read,
// flock) on the main thread: up to 0.2 s a rebuild under load.
// Measured before and after (1), interleaved in one process (JoinToMatch, warm, medians of 5 each;
// the machine shared, load 11-29): the longest gap from Return 0.99 and 0.56 s before, 0.82 and
// 0.73 s after, at 8 threads (two runs); 1.38 s before, 1.07 s after, at 2 threads. FirstStart
// (warm, 8 threads, 3 runs each, alternated, load 16-32): the longest gap 1.5 s before, 2.4 s
// after, key to screen 0.6 and 4.7 s. At such loads the contention of (2) decides the gaps, and a
// quiet machine was not to be had to show (1) in them.
// Traced again with clock marks around each frame phase, each view made and each pipeline creation,
// beside the presents' times (warm, 8 threads, load 15-23; the marks were not kept): a warm start's
// longest gaps fell at its second and third frames, which made their swapchain images' views
// (vkCreateImageView 0.1-0.4 s each, behind the build workers' creations on lavapipe's queue lock),
// and at the frame that found the graphics ready, whose malloc_trim held the main thread
// 0.33-0.59 s. The swapchain's views, and each image's plain view for the UI (made anew every frame
// before), are now made with the swapchain (vk/surface.cpp), and the heap is trimmed on a thread of
// its own (BuildHooks::hand_back_heap). Traced after (two runs, load 20), neither appears in a
// gap any more. First-start bench, warm, 8 threads, 3 runs each, main's build then this one on a
// machine at load 30-45 (other engineers' benches and tests beside): longest gap a median 1.09 s
// against 1.18 s, key to screen 2.30 s against 1.98 s, ready 24.4 s against 12.5 s, the process's
// CPU to ready 10.8 s against 7.4 s. At such loads the waits of (a) below decide the gaps; the
// 2-thread and JoinToMatch pairs were not run.
// FIXME: the 100 ms goal is met warm (from the shown window's first present: 67-84 ms at 8 threads,
// 69-78 ms at 2, load 9-10; pipeline/warming.hpp), not cold (212 ms at 8 threads on four cores,
// one run at load 9). Left, by size in those traces: (a) vkQueuePresentKHR
// itself waits 0.1-0.65 s while the six build workers create on the frame's device (warm; the
// helpers compile too when cold, and the warm-up's submissions queue behind both): fewer workers
// when warm is still the lead, not measured. (b) The warm-up's first step makes its target's view
// (vk::WarmUp, 0.07-0.21 s behind the same lock); made with the warm-up before the first present,
// it would cost nothing there. (c) Right after the first present the main thread ran no frame for
// 0.2-0.4 s in two of four runs, outside every traced phase, while the bench read the window with
// xwd; not traced further. (d) During the join an install's material rebuild makes each new
// texture's view on the main thread (0.09 s and tens of ms each, 0.3 s in one rebuild); the thread
// that loads it could make it (view_of is safe on any thread), though a present would still wait
// for the view in progress on lavapipe's lock. No zero step took over 6 ms in the traces. At 4 MiB
// a frame the sky takes 43 frames, so Return → the welcome grows where frames are slow. Still left:
// a zero step clears a depth or four-sample target no pass used yet whole (the scene's at
// 800 × 600: 14 MiB), which copies cannot reach band by band.
// The instance is made ahead (instance_ahead.hpp): the run's start → the window shown went from
// 3.5 to 1.7 s (medians of 5 interleaved cold runs, 8 lavapipe threads, load 25–33; 2.6 → 1.5 s
// at 2 threads, load 21–24). FIXME: before the first frame the main thread still spends ~0.45 s
// of CPU in lavapipe's vkCreateImageView for the renderer's bind groups (218 of its 590 samples
// up to the first present, perf at load 15; in the traces above, 0.13 s of views made there at
// load 20: sky, depth, resolved, bloom and the fallbacks, 10-23 ms each) and ~0.1 s in the device
// request; the views of what only a match draws could be made after the first present. The
// swapchain's views are made there too now, before any build worker runs.
//
// A frame (in order): the UI's texture uploads; the pipeline pool's end, if it came; one poll of
// the device; "prepare" (growth for the views; a refusal goes to the failure slot); the failure
// check, which ends the frame with the slot's failure; a zero-sized window skips without retry; a
// frame whose picture the window shows already (no view or views that stood still,
// gpu/still_views.hpp; the UI's key, size and format those of the last present:
// gpu/shown_picture.hpp) ends with its report, kept, unless its last present is
// `gpu::KeptImage::kAgainAfter` old, when it is presented again from the copy kept of it;
// "acquire" (repairing the surface); "record" (the sky image's rest when there are views, the
// plan, the renderer's uploads, the views, the UI, and the copy kept of a picture with a key);
// "submit"; "present"; the report. Every frame that ends without an error (kept, presented,
// zero-sized or skipped by the acquire), once an earlier was presented, ends with a zero step (at most `kZeroStepBytes` of the new memory no
// submission used yet, one submission at a time: vk::Queue::zero_step) and the warm-up's next step
// (each pipeline compiled ahead drawn once off-screen, one submission at a time:
// pipeline/warming.hpp), both after the present so that no frame's present waits behind more than
// one of each; an upload step (a band of the sky image, sky::SkyPass::upload_step) goes with the
// zero step. The UI's texture frees run on every path.
//
// Threads: everything here runs on the main thread, which must not be a worker of the async
// runtime; the device's callbacks may record into the failure slot from any thread.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vey-common/src/isolation/record.hpp"
#include "vey-asset/src/field.hpp"
#include "vey-asset/src/smoke.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include "vey-render/src/gpu/acquire.hpp"
#include "vey-render/src/gpu/adapter_search.hpp"
#include "vey-render/src/gpu/build_error.hpp"
#include "vey-render/src/gpu/context.hpp"
#include "vey-render/src/gpu/failure.hpp"
#include "vey-render/src/gpu/frame.hpp"
#include "vey-render/src/gpu/kept_image.hpp"
#include "vey-render/src/gpu/shown_picture.hpp"
#include "vey-render/src/gpu/still_views.hpp"
#include "vey-render/src/gpu/ui_steps.hpp"
#include "vey-render/src/overlay/kept/overlays.hpp"
#include "vey-render/src/pipeline/ahead.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"
#include "vey-render/src/pipeline/warming.hpp"
#include "vey-render/src/quality/settings.hpp"
#include "vey-render/src/renderer/renderer.hpp"

struct SDL_Window;

namespace vey_render::gpu_root {

inline constexpr std::string_view kTreeName = "pipeline";
inline constexpr std::string_view kPresentModeConfigured = "the present mode the build configures";
inline constexpr std::string_view kCacheNotOpened = "the pipeline cache didn't open";
inline constexpr std::string_view kAdapterTaken = "the adapter the build takes";
inline constexpr std::string_view kGraphicsReady = "every pipeline was compiled and drawn once";
inline constexpr std::string_view kAdapterWhy =
    "the first adapter that presents to the window, ranked discrete GPU, integrated GPU, virtual GPU, CPU";
inline constexpr std::string_view kFrameEncoderLabel = "frame";
inline constexpr std::string_view kUiGroup = "UI";
// The sky image the renderer's first resources are sized for.
inline constexpr pass::Size kSkyImageSize{8192, 4096};
// The most a frame's zero step zeroes of the memory no submission used yet (vk::Queue::zero_step):
// tens of milliseconds on a CPU driver under load, so that a present waits behind little more.
inline constexpr std::uint64_t kZeroStepBytes = 4u << 20;
// The most a frame's upload step writes of the sky image still to write (sky::SkyPass::upload_step),
// for the same reason.
inline constexpr std::uint64_t kUploadStepBytes = 4u << 20;

// What the build takes from its surroundings; tests replace parts to reach states a healthy
// machine does not show on demand.
struct BuildHooks {
  // Makes the instance: the system's takes the one started ahead (instance_ahead.hpp), if any.
  std::function<std::expected<vk::Instance, vk::SetupError>()> make_instance;
  // One adapter request: the best adapter of the instance that presents to the window's surface.
  std::function<std::expected<vk::Adapter, vk::SetupError>(const vk::Instance&, const vk::Surface&)> request_adapter;
  std::function<std::chrono::steady_clock::time_point()> now;
  // The clock each frame reads for the exposure's frame time; tests step it so that a picture
  // adapts the same way on any machine. The CPU figures of a frame keep the steady clock.
  std::function<std::chrono::steady_clock::time_point()> frame_clock;
  // Sleeps on the tree's root node; true once the tree is stopped.
  std::function<bool(const vey_common::isolation::tree::ThreadSpawnTreeNode&, std::chrono::nanoseconds)> sleep;
  std::optional<std::uint64_t> search_seed;
  // Runs once the device exists, before the memory line reads its figures.
  std::function<void(const vk::Device&)> device_made;
  // Makes the window's surface, at the build and when a lost surface is repaired.
  gpu::SurfaceMaker make_surface;
  // Makes the UI renderer for the surface format; its pipelines' jobs go with the renderer's.
  std::function<std::unique_ptr<gpu::UiSteps>(const vk::Device&, const memory::Memory&, vk::TextureFormat,
                                              std::vector<pipeline::PipelineJob>&)>
      make_ui;
  // Runs on the renderer's pipeline jobs before the build threads take them.
  std::function<void(std::vector<pipeline::PipelineJob>&)> jobs_made;
  pipeline::SpawnOptions spawn;
  // The helpers that compile the pipelines ahead and how each makes its device; none: one per
  // processor the build workers leave on a CPU device, none on a GPU, each on a new device of the
  // build's adapter.
  std::optional<std::size_t> helpers;
  pipeline::HelperDevice helper_device;
  // Called once, by the frame that finds the graphics ready: hands back to the system the heap that
  // the build workers' compiles freed (about 140 MiB that malloc keeps in their arenas). The
  // system's trims on a thread of its own, since malloc_trim held the main thread 0.3-0.6 s there.
  std::function<void()> hand_back_heap;

  // The machine's: the instance started ahead or a new one, the layer's adapter, the steady clock,
  // the node's sleep, SDL's surface, the UI renderer, the heap trimmed off the main thread.
  [[nodiscard]] static BuildHooks system();
};

// The surface's format: the first sRGB format in the offered order, or the first format when none
// is sRGB; none when nothing is offered.
[[nodiscard]] std::optional<vk::TextureFormat> surface_format(std::span<const vk::TextureFormat> offered);

class Gpu {
 public:
  // Builds everything for `window` as the body of the supervision tree "pipeline" under
  // `recorded`. `after_device_lost`: this process succeeds a run that lost its device, so the
  // adapter search retries for up to 10 s. Every failure is a `GpuBuildError`.
  [[nodiscard]] static std::expected<vey_common::isolation::tree::SpawnTree<Gpu>, gpu::GpuBuildError> build(
      const std::shared_ptr<vey_common::isolation::record::Recorded>& recorded, SDL_Window* window,
      bool after_device_lost, const quality::RenderSettings& settings, BuildHooks hooks = BuildHooks::system());

  // A new window size in physical pixels: kept, the surface configured when both sides are
  // non-zero, the renderer resized either way (a refusal goes to the failure slot); the next frame
  // is drawn.
  void configure(std::uint32_t width, std::uint32_t height);

  // The window lost its image (exposed, shown or restored): the next frame is drawn even when its
  // picture equals the last presented one's.
  void image_lost() { shown_.lost(); }

  // One redraw; `window` is used only to make a lost surface anew.
  [[nodiscard]] std::expected<gpu::Frame, gpu::FrameError> frame(SDL_Window* window, const gpu::FrameRequest& request);

  // Sets the sky's ambient light through the sky pass, and its image in steps: a band of
  // `kUploadStepBytes` after each frame, the rest before a frame with views. `SkySize` when the
  // file is not of the sky image's size (nothing is written then). The file is consumed.
  [[nodiscard]] std::expected<void, assets::InstallError> set_sky(vey_asset::sky::SkyFile sky);

  // One view's GPU resources.
  [[nodiscard]] std::expected<renderer::ViewHandle, memory::OutOfBudget> open_view();
  // A scene for the match's field (none: a match without one), with the installed kind of each of
  // its rock asset names; the first name without one fails with `RockKindMissing`.
  [[nodiscard]] std::expected<renderer::SceneHandle, renderer::OpenSceneError> open_scene(
      const std::optional<vey_asset::field::FieldLayout>& field);

  // Installs (or replaces) the model kind of `name` in the mesh pass; its KindId or why not.
  [[nodiscard]] std::expected<assets::KindId, assets::InstallError> install_kind(const vey_protocol::AssetName& name,
                                                                                 assets::KindFiles files);
  // Sets (or replaces) the rock material of the mesh pass; a refusal keeps the one before.
  [[nodiscard]] std::expected<void, assets::InstallError> set_rock_material(vey_asset::rock::RockMaterialFile file);
  // Sets (or replaces) the smoke flipbook of the sprites pass: both atlases, the frame table and its
  // bind group. A refusal (`OutOfBudget`) keeps the flipbook before. The file is consumed.
  [[nodiscard]] std::expected<void, assets::InstallError> set_smoke(vey_asset::smoke::SmokeFile smoke);
  // Hands a copy of the client's overlays to the open scene of `scene`. The memory line's refusal
  // goes to the failure slot, so the next frame ends with `OverBudget`; the scene keeps its kept
  // overlays then.
  void set_overlays(renderer::SceneHandle& scene, const overlay::Overlays& overlays);

  // An installed sky image is still being written a band a frame (`set_sky`).
  [[nodiscard]] bool writing() const { return renderer_.sky().writing(); }

  // Every pipeline was built and drawn once off-screen: a match's first frame compiles nothing.
  [[nodiscard]] bool warmed() const { return pipelines_done_ && warming_.done(); }

  [[nodiscard]] const gpu::Context& context() const { return context_; }
  [[nodiscard]] const gpu::failure::Slot& failure_slot() const { return failure_; }
  [[nodiscard]] renderer::Renderer& renderer() { return renderer_; }
  [[nodiscard]] vk::Surface& surface() { return surface_; }
  [[nodiscard]] const vk::Instance& instance() const { return instance_; }

  Gpu(Gpu&&) noexcept = default;
  Gpu& operator=(Gpu&&) noexcept = default;
  ~Gpu() = default;

 private:
  Gpu(renderer::Renderer renderer, std::unique_ptr<gpu::UiSteps> ui, pipeline::Pool pool, pipeline::Ahead ahead,
      pipeline::Warming warming, gpu::Context context, vk::Instance instance, vk::Surface surface, gpu::failure::Slot failure,
      gpu::SurfaceMaker make_surface, std::function<std::chrono::steady_clock::time_point()> frame_clock,
      std::function<void()> hand_back_heap);

  // Steps 2 and the pool's end: none to go on, or the frame's error.
  [[nodiscard]] std::optional<gpu::FrameError> take_pipelines();
  [[nodiscard]] std::uint8_t residency();
  [[nodiscard]] gpu::FrameMemory memory_figures() const;
  // The plan, the renderer's uploads, the views and the UI into `target`.
  void record(vk::CommandEncoder& encoder, const vk::Texture& target, const gpu::FrameRequest& request);
  // The report's figures other than the CPU time, for a drawn or a kept frame.
  void fill_report(gpu::Drawn& drawn, const gpu::FrameRequest& request);

  renderer::Renderer renderer_;
  std::unique_ptr<gpu::UiSteps> ui_;
  pipeline::Pool pool_;
  pipeline::Ahead ahead_;
  pipeline::Warming warming_;
  gpu::Context context_;
  vk::Instance instance_;
  vk::Surface surface_;
  gpu::failure::Slot failure_;
  std::vector<quality::FeatureOff> features_off_;
  std::size_t next_feature_off_ = 0;
  bool pipelines_done_ = false;  // a frame took the pool's successful end
  bool presented_ = false;       // a frame was presented: the warm-up may use the queue
  bool ready_told_ = false;      // the log said once that the graphics are ready
  gpu::SurfaceMaker make_surface_;
  std::function<std::chrono::steady_clock::time_point()> frame_clock_;
  std::function<void()> hand_back_heap_;
  std::vector<timing::ViewTiming*> timings_;  // kept between frames: no allocation per frame
  gpu::ShownPicture shown_;
  gpu::KeptImage kept_;
  gpu::StillViews still_;
  std::uint64_t installs_ = 0;  // kinds, sky, rock material and smoke installed: each may change a view
  std::chrono::steady_clock::time_point built_at_ = std::chrono::steady_clock::now();
  std::chrono::nanoseconds cpu_at_build_{0};  // the process's CPU time then
};

}  // namespace vey_render::gpu_root
