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
// FIXME: FieldFrame is 2.5× FieldFloor on 8 threads (wall, runs from 1.1 to 8.7; the CPU time
// 2.7×; medians of 5 runs interleaved with 6 of the frame before the tone tables, which gave 3.3×
// and 3.0×; load 25–40), far from 1.3×; on 2 threads 3.0× (CPU 3.2×) before them, not measured
// again. Over the floor on 8 threads before them (ms): scene 128 against 38, effects 82 against
// 13, tonemap 49 against 2.3, bloom 32 against 4.6 (the tone tables: below). How this driver
// treats branches decides what can be cut: it runs both sides of a branch whose condition differs
// across a subgroup's eight lanes (a flat input, such as a puff's shade, counts as differing),
// takes a branch on a uniform value for real (one on a subgroup vote skipped a loop of 300 pows
// outright), and skips the rest of a block once a discard has killed all of it. At this load one
// run's ratio ranges from 2.5 to 6.1: a change that moves a stage by less than a fifth does not
// show in interleaved runs of three to five.
// - Scene: the mesh programs. With early fragment tests forced on "mesh" (not keepable: a
//   fragment the fade's dither discards must not write depth) the scene stage went from 178 to
//   125 ms (8 threads, 3 interleaved runs each, load 27–34; on 2, 177 against 278, though runs
//   of the unchanged mesh programs beside them gave 169, load 35–45), which suggests they shade
//   many fragments that then fail the depth test. A depth pass of the meshes first, or draws split
//   by whether their instances can fade (only those need the discard), would let the rest test
//   early (not done). Their four samples (here of the 1 × 1 fallback textures: no material of the
//   field has maps) are not the cost: skipping them on a uniform branch did not measure apart
//   from the noise (3 and 2 interleaved runs, load 22–29) and was not kept. Dropping the point
//   lights gave 138 ms in the same runs as the early tests; at this noise neither figure is sure.
// - Smoke: the composite discards where its four half texels are empty (with every other program
//   flat, 8 threads, ten interleaved runs each: the effects stage 38.1 to 29.5 ms, the frame's CPU
//   time 255.7 to 245.1). The puffs' own branches (the per-pixel light, the normal atlas) would be
//   skipped per subgroup by a vote, but the smoke module holds its vertex programs too, and the
//   validation layer refuses subgroup operations in a module that a stage without subgroup support
//   uses (lavapipe has none in vertex programs). The lit puffs' per-pixel light is not the cost:
//   without it the effects stage was 98 against 113 and 124 ms (3 runs each, load 25–34); what is
//   left is the puffs' overdraw and their shading.
// - Tone curve: the curve was two thirds to four fifths of its stage (the stage with the identity
//   in its place: 15 against 49 ms on 8 threads, 14 against 70 and 76 on 2). The PQ encodes and
//   decodes and the sRGB transfer now read tables (tone_tables.hpp: knots at the float's exponent
//   and top mantissa bits, read linearly, within half a step of 8 bits of the exact curves), and
//   the toe's power and the shoulder's exponential are one exp2. With every other program flat
//   (VEY_FIELD_FLAT, FieldFloor, 8 threads, load 29–51), the stage went from 61 to 40 ms and the
//   frame's CPU time from 186 to 168 ms (medians of 5 and 4 interleaved runs; every run of the
//   tables below the fastest without; the fifth failed to settle on a skipped frame). It pays less than the identity's figure promised: a
//   buffer read whose index differs across lanes costs this driver a per-lane load with a bounds
//   check, and eleven pairs of them remain. A constant array in the program in place of the
//   buffer made lavapipe's compiler take 9 GB and minutes. A 64³ table of the whole curve read
//   trilinearly in log2 of each channel was off by up to 37 steps on saturated colours. Reading
//   the scene's texel directly at full scale did not measure apart from the noise.
// - Bloom: nine neighbouring prefilter pixels read each thresholded 2 × 2 block again; a pass that
//   writes the blocks once (the grid of the outer taps and the one a texel off it, for the inner)
//   gives the same picture from 2 filtered reads and 2 thresholds a pixel plus 13 texel reads, in
//   place of 13 and 13 (not done). Reading the 36 texels by fetches instead paid nothing. With only
//   the prefilter flat, the bloom stage fell from 20 and 35 ms to 13 and 14 (one run each).
// FieldLevel (frames a second, one run each, with the tone tables): on 8 threads Low 6.7, Medium
// 9.0, High 5.9 (load 16–19) and Ultra 8.0 (load 4); on 2 threads 8.1, 6.7, 5.2 and 5.4 (load
// 4–17). Before them, at load 19–35: on 8 threads 5.4, 2.8, 2.1 and 2.8, on 2 threads 4.7, 3.2,
// 2.1 and 2.1. The spread is the machine's load more than the levels or the change.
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
