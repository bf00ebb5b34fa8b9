// The first picture's frame: the tiny field (both stations, the rock, three frigates, the sun)
// drawn through the client's real path (field_match.hpp).
//   FieldFrame   at 1280 × 720 with RenderScale 8 and at 320 × 180 with RenderScale 0. Each case
//                also times the layer's own clear-and-present on a window of the same size in the
//                same program, and reports
//     ratio        the field frame's wall time over that empty frame's (goal at 1280 × 720 on 8
//                  threads: at most 25);
//     missiles_ms … overlay_draw_ms   the median over the timed frames of each of the GPU's
//                  stage times (every stage, so that none of the frame's work goes unseen);
//     cpu_ms       the process's CPU time per timed frame, over all its threads: lavapipe draws on
//                  threads of its own, so this is the frame's work on the driver, which a loaded
//                  machine stretches far less than the wall time (FieldFloor reports both too);
//     cold_ms, warm_ms        the time from the GPU's build until every pipeline is built and
//                  warmed and residency settled: the first match of the process (Mesa's cache as
//                  the machine left it) and a second one (the cache warm).
//   FieldFloor   the same cases' floor: the frame's structure on this driver, which is the same
//                frame (same passes, targets, barriers, compute kernels, draws and vertex programs)
//                with every render pipeline's fragment program replaced by one constant colour that
//                reads nothing (a depth-only one by an empty program); goal: FieldFrame at most
//                1.3× FieldFloor at 1280 × 720 on 8 threads. With VEY_FIELD_FLAT set to a comma-
//                separated list of pipeline labels ("mesh,mesh double-sided"), only those are
//                replaced: the difference to the full frame is those programs' own cost.
//   FieldLevel   the frame at 1280 × 720 at each graphics level's quality (Low … Ultra), with
//                `fps` the frames a second it draws.
// Both FieldFrame and FieldFloor time frames only once the view's time has stopped walking, so
// they draw the same still scene. Run it under Xvfb, once with LP_NUM_THREADS=8 and once with
// LP_NUM_THREADS=2, and read FieldFrame over FieldFloor from the same run.
// FIXME: FieldFrame is 2.6× FieldFloor on 8 threads (wall, the median of 6 runs' ratios, which
// range from 1.7 to 4.5 at load 11–22; the CPU time 2.8×), far from 1.3×; on 2 threads 2.2×
// (CPU 3.1×; 3 runs, ratios from 2.0 to 3.9, load 19–26).
// Where the difference goes, on 8 threads: FieldFloor with every program flat but one group
// (VEY_FIELD_FLAT), the group's stage against the floor's, medians of 3 runs at load 19–35:
//   puffs ("thin smoke", "wide smoke")                 effects 61 against 13 ms
//   "sky"                                              scene 86 against 41
//   "mesh", "mesh double-sided"                        scene 77
//   the rock's and the caps' programs                  scene 36 (nothing measurable)
//   smoke composite and half depth, effects depth
//   resolve, the effect draws                          effects 45 (composite 24, resolve 20,
//                                                      half depth 16, draws 15; 2 runs each)
//   bloom, tone curve                                  bloom 25 against 6, tonemap 27 against 2.6
// How this driver treats branches decides what can be cut: it runs both sides of a branch whose
// condition differs across a subgroup's eight lanes (a flat input, such as a puff's shade, counts as
// differing), takes a branch on a uniform value for real (one on a subgroup vote skipped a loop of
// 300 pows outright), and skips the rest of a block once a discard has killed all of it. A buffer
// or uniform read whose index differs across lanes is a gather with a bounds check. At this load
// one run's ratio ranges over a factor of two or more: a change that moves a stage by less than a
// fifth does not show in interleaved runs of three to five.
// - Sky: one triangle over the 4-sample scene target, drawn last against the cleared depth. Its
//   texture read is most of it: with the read replaced by a constant the scene stage was 49
//   against 70 ms, and without the sun disc's maths 66 (4 interleaved runs each, load 20–24,
//   neither kept). The image is 8192 × 4096 Rg11b10Float read trilinearly: three small floats
//   unpacked a texel, from an image far larger than the caches; its size and format are the
//   sky file's. This driver seems to shade the pixels that a mesh already covers all the same
//   (below), so drawing the sky first would save nothing.
// - Scene's mesh programs: a depth pre-pass of the own slots, as the rocks have (their depth
//   program, then "mesh" and "mesh double-sided" against equal depth), did not pay: with every
//   other program flat the scene stage was 111.4 against 110.8 ms and the frame's CPU time 205.5
//   against 185.3 (4 interleaved runs each, load 20–30); not kept. The driver's fragment loop, as
//   read in an older llvmpipe, leaves a block after a failed early depth test only on single-sample
//   targets, and the scene has four samples. Earlier, early fragment tests forced on "mesh" (not
//   keepable: a fragment the fade's dither discards must not write depth) gave 125 against 178 ms
//   in 3 runs at load 27–34, which this contradicts: at this noise neither is sure. Their four
//   samples (of 1 × 1 fallback textures: no material of the field has maps) are not the cost:
//   skipping them on a uniform branch did not measure apart from the noise. What is left is their
//   lighting (the sun's GGX, the nine harmonics, the point lights' walk) on every covered pixel.
// - Puffs: the shade's twelve words, its frames' cells and its ring read once a vertex and handed
//   to the fragments as flat inputs, in place of some twenty-five gathers a pixel, did not pay:
//   with every other program flat the effects stage was 52.8 against 53.0 ms (5 interleaved runs
//   each, load 23–33), and in the whole frame 99.7 against 95.5 (4 runs); not kept. Their per-pixel
//   light is not the cost either (without it the effects stage was 98 against 113 and 124 ms, 3
//   runs each). What is left is their four texture samples a pixel and their overdraw. Their
//   branches would be skipped per subgroup by a vote, but the smoke module holds its vertex
//   programs too, and the validation layer refuses subgroup operations in a module that a stage
//   without subgroup support uses (lavapipe has none in vertex programs).
// - Smoke composite: it discards where its four half texels are empty (with every other program
//   flat, the effects stage 38.1 to 29.5 ms, ten interleaved runs each).
// - Tone curve: the PQ encodes and decodes and the sRGB transfer read tables (tone_tables.hpp),
//   which took the stage from 61 to 40 ms with every other program flat; eleven pairs of gathers
//   remain. A constant array in the program in place of the buffer made lavapipe's compiler take
//   9 GB and minutes; a 64³ table of the whole curve read trilinearly in log2 of each channel was
//   off by up to 37 steps on saturated colours.
// - Bloom: nine neighbouring prefilter pixels read each thresholded 2 × 2 block again. Tried and
//   not kept: a pass ahead of the prefilter that writes the blocks once (the grid of the outer
//   taps and the one a pixel off it, for the inner, with the clamped edges kept apart, in the
//   bloom's half floats), and a prefilter that reads its five boxes of four blocks each as one
//   filtered read at each box's centre: 2 filtered reads and 2 thresholds a base pixel plus 5
//   filtered reads, in place of 13 and 13. On 2 threads, 5 interleaved runs each at load 8–10, the
//   bloom stage went from 20.1 to 16.7 ms, but the frame's CPU time stayed at 372 ms (the ratio's
//   step from 2.91× to 2.70× wall was mostly the floor's, which gained the blocks' flat pass: 112 to
//   118 ms of CPU), and the picture moved by one 8-bit step on 4,790 of 921,600 pixels. Its costs
//   were a seventh post pipeline for every first start to build and warm, and the blocks' image,
//   3.7 MB at 1280 × 720 and 33 MB at 3840 × 2160, against a match's memory already above its
//   goal. Fetching the 13 blocks instead of the box reads gained less (a fetch costs this driver
//   nearly what a filtered read does); the box reads took the bloom stage from 18.7 to 15.5 ms with
//   the blocks' own program flat (4 interleaved runs each, load 1–3). Not tried: a pass of box sums
//   between the blocks and the prefilter. A compute prefilter sharing the blocks in workgroup
//   memory would move the work into the kernels, which the floor keeps, so it would not show here.
// - Counting instructions in place of time: this machine is a virtual one without hardware
//   counters (`perf stat -e instructions:u` answers "not supported", the kernel says "PMU not
//   available"), so the figures here stay wall and CPU times. A count would take the frames under
//   an instruction-counting emulator (callgrind around the timed frames), which the driver's
//   compiled programs make slow (not done). Three runs of this program at load 17–45 (8 threads
//   on six cores) gave FieldFrame over FieldFloor 3.05, 1.41 and 2.93 in wall time but 2.55, 2.40
//   and 2.62 in CPU time (cpu_ms, medians 2.93 and 2.55): until a count can be taken, the CPU
//   time's ratio is the steadier figure to hold a change against.
// - Sky, fewer texels a pixel: a mip bias, a level picked from the texel density or nearest
//   levels would read one level in place of two (llvmpipe's sampler, as read, skips the second
//   level for a subgroup none of whose lanes has a fraction), but each changes the trilinear read
//   with the screen derivatives of the sky's coordinates that the "sky" sampler and sky_fragment
//   make, and with it the picture (not done). The program runs once a pixel already: nothing in
//   it is read per sample, so the four samples do not multiply it.
// FieldLevel (frames a second, medians of 3 runs): on 8 threads Low 3.4, Medium 2.6, High 2.2
// and Ultra 2.4 (load 20–25); on 2 threads 3.5, 2.4, 2.0 and 1.9 (load 20–29). Single runs of the
// same programs at load 4–19 gave 6.7, 9.0, 5.9, 8.0 and 8.1, 6.7, 5.2, 5.4: the spread is the
// machine's load more than the levels.
#include <SDL2/SDL.h>
#include <sys/resource.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/median.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-client/src/play/graphics/level.hpp"
#include "vey-client/tests/first_picture/field_match.hpp"
#include "vey-render/src/face/gpu.hpp"
#include "vey-render/src/face/testing.hpp"
#include "vey_client_bench_shaders.hpp"

namespace {

using vey_client::first_picture::FieldMatch;
using vey_client::first_picture::FieldWindow;
using vey_client::first_picture::RunRequest;
using vey_render::quality::Stage;
using Clock = std::chrono::steady_clock;
namespace vk = vey_render::vk;

constexpr int kSettleLimit = 400;
// Frames timed per run: a fixed count, so that repetitions agree (each run opens a match, so the
// count is never searched for) and FieldFrame and FieldFloor time as many.
constexpr int kTimedFrames = 12;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A match opened and drawn until residency is settled and the view's time has stopped walking,
// with the time the settling took.
struct Settled {
  std::unique_ptr<FieldMatch> match;
  Clock::duration took{};
};
std::expected<Settled, std::string> settled(SDL_Window* window, const RunRequest& request) {
  if (!window) return std::unexpected(std::string("no window (no display?)"));
  const auto start = Clock::now();
  auto match = VEY_TRY(FieldMatch::open(window, request));
  int frames = 0;
  for (; frames < kSettleLimit; ++frames) {
    auto drawn = VEY_TRY(match->frame());
    if (drawn.residency == vey_render::gpu::kResidencySettled) break;
  }
  if (frames == kSettleLimit) return std::unexpected(std::string("residency did not settle"));
  const auto took = Clock::now() - start;
  for (int walked = frames + 1; walked < int(vey_client::first_picture::kWalkTicks); ++walked) VEY_TRY(match->frame());
  return Settled{std::move(match), took};
}

// The floor's fragment programs, made on the match's device before its pipelines are built: every
// render pipeline with a fragment program gets the constant-colour one (without a colour target:
// the empty one); `kept` counts those left as they were (more than one colour target).
struct FlatFragments {
  vk::ShaderModule colour;
  vk::ShaderModule depth;
  std::atomic<int> kept{0};
  std::optional<std::string> only = flat_only();  // ",label,label,": only these pipelines

  [[nodiscard]] bool flattens(const std::string& label) const {
    return !only || only->find("," + label + ",") != std::string::npos;
  }
  static std::optional<std::string> flat_only() {
    const char* labels = std::getenv("VEY_FIELD_FLAT");
    if (!labels) return std::nullopt;
    return "," + std::string(labels) + ",";
  }
};
void flatten_fragments(const vk::Device& device, const std::shared_ptr<FlatFragments>& flat) {
  flat->colour = device.create_shader_module("field flat", vey_client_bench_shaders::field_flat_frag());
  flat->depth = device.create_shader_module("field flat depth", vey_client_bench_shaders::field_flat_depth_frag());
  vk::testing::rewrite_render_pipelines(device, [flat](vk::RenderPipelineDescriptor& d) {
    if (!flat->flattens(d.label)) return;
    if (d.targets.size() > 1) {
      flat->kept.fetch_add(1);
      return;
    }
    d.fragment_module = d.targets.empty() ? flat->depth : flat->colour;
    d.fragment_entry = "main";
  });
}

constexpr std::array kStages{Stage::MissileMirror, Stage::EffectsScene, Stage::Trails, Stage::Cull,
                             Stage::Lights,        Stage::Smoke,        Stage::Scene,  Stage::Effects,
                             Stage::Flare,         Stage::Bloom,        Stage::Exposure, Stage::Tonemap,
                             Stage::OverlayCompute, Stage::OverlayDraw};
static_assert(kStages.size() == vey_render::quality::kStageCount);
constexpr std::array kStageCounters{"missiles_ms", "effects_scene_ms", "trails_ms", "cull_ms",    "lights_ms",
                                    "smoke_ms",    "scene_ms",         "effects_ms", "flare_ms",   "bloom_ms",
                                    "exposure_ms", "tonemap_ms",       "overlay_compute_ms", "overlay_draw_ms"};

// The CPU time of every thread of the process so far: lavapipe rasterises on threads of its own, so
// a frame's CPU time is its work on this driver, which the machine's load stretches far less than
// its wall time.
double process_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms_of = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
  return ms_of(usage.ru_utime) + ms_of(usage.ru_stime);
}

// Draws one frame per iteration; the frames' wall time, with each stage's median as a counter.
Clock::duration timed_frames(benchmark::State& state, FieldMatch& match) {
  std::array<std::vector<double>, kStages.size()> stages;
  Clock::duration field{};
  const double cpu_before = process_cpu_ms();
  for (auto _ : state) {
    const auto start = Clock::now();
    auto drawn = match.frame();
    field += Clock::now() - start;
    if (!drawn || drawn->stage_times.empty()) continue;
    const auto& t = drawn->stage_times.back();
    for (std::size_t s = 0; s < kStages.size(); ++s)
      stages[s].push_back(std::chrono::duration<double, std::milli>(t[kStages[s]]).count());
  }
  state.counters["cpu_ms"] = (process_cpu_ms() - cpu_before) / double(std::max<std::int64_t>(1, state.iterations()));
  for (std::size_t s = 0; s < kStages.size(); ++s)
    if (!stages[s].empty()) state.counters[kStageCounters[s]] = vey_bench::median(stages[s]);
  return field;
}

RunRequest field_request(std::uint32_t width, std::uint32_t height, std::uint8_t render_scale) {
  if (!std::getenv("VEY_TINY_ASSETS")) setenv("VEY_TINY_ASSETS", VEY_TINY_ASSETS_DIR, 0);
  return RunRequest{.shot = vey_client::first_picture::field_shot(),
                    .render_scale = render_scale,
                    .width = width,
                    .height = height};
}

// The layer alone on the match's device and surface: acquire, the "Clear" pass, present.
void clear_and_present(vey_render::gpu_root::Gpu& gpu) {
  auto& context = gpu.context();
  auto frame = gpu.surface().acquire();
  if (!frame.texture) return;
  auto encoder = context.device.create_command_encoder();
  vey_render::markers::encoder_group(encoder, vey_render::frame::kClearGroup, [&](vk::CommandEncoder& e) {
    e.begin_render_pass({std::string(vey_render::frame::kClearLabel),
                         {{frame.texture->texture, {}, vk::LoadOp::Clear, vk::StoreOp::Store, vey_render::frame::kClearColour}},
                         std::nullopt,
                         std::nullopt})
        .end();
  });
  context.queue.submit(encoder.finish());
  (void)gpu.surface().present(std::move(*frame.texture));
  context.device.poll(vk::Wait::no);
}

void FieldFrame(benchmark::State& state) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  const RunRequest request = field_request(width, height, static_cast<std::uint8_t>(state.range(2)));
  FieldWindow window(width, height);
  auto cold = settled(window.raw, request);
  if (cold) cold->match.reset();
  using Opened = std::expected<Settled, std::string>;
  Opened warm = cold ? settled(window.raw, request) : Opened(std::unexpected(cold.error()));
  if (!warm) {
    state.SkipWithError(("the field did not open and settle: " + warm.error()).c_str());
    return;
  }
  FieldMatch& match = *warm->match;
  const Clock::duration field = timed_frames(state, match);
  // The same number of empty frames on the same surface.
  Clock::duration empty{};
  for (std::int64_t i = 0; i < state.iterations(); ++i) {
    const auto start = Clock::now();
    clear_and_present(match.gpu());
    empty += Clock::now() - start;
  }
  state.counters["ratio"] = ms(field) / ms(empty);
  state.counters["cold_ms"] = ms(cold->took);
  state.counters["warm_ms"] = ms(warm->took);
}
BENCHMARK(FieldFrame)->Args({1280, 720, 8})->Args({320, 180, 0})->Iterations(kTimedFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void FieldFloor(benchmark::State& state) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  RunRequest request = field_request(width, height, static_cast<std::uint8_t>(state.range(2)));
  auto flat = std::make_shared<FlatFragments>();
  request.device_made = [flat](const vk::Device& device) { flatten_fragments(device, flat); };
  FieldWindow window(width, height);
  auto floor = settled(window.raw, request);
  if (!floor) {
    state.SkipWithError(("the field's floor did not open and settle: " + floor.error()).c_str());
    return;
  }
  (void)timed_frames(state, *floor->match);
  state.counters["kept"] = flat->kept.load();
  // The rewrite holds the device's modules: let go of it before the device.
  vk::testing::rewrite_render_pipelines(floor->match->gpu().context().device, std::nullopt);
}
BENCHMARK(FieldFloor)->Args({1280, 720, 8})->Args({320, 180, 0})->Iterations(kTimedFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void FieldLevel(benchmark::State& state) {
  const auto level = static_cast<vey_client::play::graphics::Graphics>(state.range(0));
  RunRequest request = field_request(vey_client::first_picture::kWidth, vey_client::first_picture::kHeight, 8);
  request.quality = vey_client::play::graphics::quality(level);
  FieldWindow window(request.width, request.height);
  auto opened = settled(window.raw, request);
  if (!opened) {
    state.SkipWithError(("the field did not open and settle: " + opened.error()).c_str());
    return;
  }
  const Clock::duration drawn = timed_frames(state, *opened->match);
  state.counters["fps"] = 1000.0 * double(state.iterations()) / ms(drawn);
  state.SetLabel(std::string(vey_client::play::graphics::name(level)));
}
BENCHMARK(FieldLevel)->DenseRange(0, 3)->Iterations(kTimedFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
