// The first picture's frame: the tiny field (both stations, the rock, three frigates, the sun)
// drawn through the client's real path (field_match.hpp), at 1280 × 720 with RenderScale 8 and at
// 320 × 180 with RenderScale 0. Each case also times the layer's own clear-and-present on a window
// of the same size in the same program, and reports
//   ratio        the field frame's wall time over that empty frame's (goal at 1280 × 720 on 8
//                threads: at most 25);
//   cull_ms … tonemap_ms    the median over the timed frames of each of the GPU's stage times;
//   cold_ms, warm_ms        the time from the GPU's build until every pipeline is built and
//                warmed and residency settled: the first match of the process (Mesa's cache as
//                the machine left it) and a second one (the cache warm).
// Run it under Xvfb, once with LP_NUM_THREADS=8 and once with LP_NUM_THREADS=2.
// FIXME: the empty frame is no floor for this frame's structure: a floor that records the same
// passes over the same targets with constant-colour fragment programs and no textures is still
// to be built, and the field frame read against it (goal: at most 1.3×).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

#include "bench/support/median.hpp"
#include "vey-client/tests/first_picture/field_match.hpp"
#include "vey-render/src/face/gpu.hpp"

namespace {

using vey_client::first_picture::FieldMatch;
using vey_client::first_picture::RunRequest;
using vey_render::quality::Stage;
using Clock = std::chrono::steady_clock;
namespace vk = vey_render::vk;

constexpr int kSettleLimit = 400;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A match opened and drawn until residency is settled, with the time that took.
struct Settled {
  std::unique_ptr<FieldMatch> match;
  Clock::duration took{};
};
std::optional<Settled> settled(SDL_Window* window, const RunRequest& request) {
  const auto start = Clock::now();
  auto match = FieldMatch::open(window, request);
  if (!match) return std::nullopt;
  for (int i = 0; i < kSettleLimit; ++i) {
    auto drawn = (*match)->frame();
    if (!drawn) return std::nullopt;
    if (drawn->residency == vey_render::gpu::kResidencySettled) return Settled{std::move(*match), Clock::now() - start};
  }
  return std::nullopt;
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
  if (!std::getenv("VEY_TINY_ASSETS")) setenv("VEY_TINY_ASSETS", VEY_TINY_ASSETS_DIR, 0);
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  RunRequest request{.shot = vey_client::first_picture::field_shot(),
                     .render_scale = static_cast<std::uint8_t>(state.range(2)),
                     .width = width,
                     .height = height};
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display");
    return;
  }
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, int(width), int(height), SDL_WINDOW_VULKAN);
  std::optional<Settled> cold = window ? settled(window, request) : std::nullopt;
  if (cold) cold->match.reset();
  std::optional<Settled> warm = cold ? settled(window, request) : std::nullopt;
  if (!warm) {
    state.SkipWithError("the field did not open and settle");
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    return;
  }
  FieldMatch& match = *warm->match;
  constexpr std::array kStages{Stage::Cull,  Stage::Lights,   Stage::Scene,  Stage::Flare,
                               Stage::Bloom, Stage::Exposure, Stage::Tonemap};
  constexpr std::array kStageCounters{"cull_ms", "lights_ms", "scene_ms", "flare_ms", "bloom_ms", "exposure_ms", "tonemap_ms"};
  std::array<std::vector<double>, kStages.size()> stages;
  Clock::duration field{};
  for (auto _ : state) {
    const auto start = Clock::now();
    auto drawn = match.frame();
    field += Clock::now() - start;
    if (!drawn || drawn->stage_times.empty()) continue;
    const auto& t = drawn->stage_times.back();
    for (std::size_t s = 0; s < kStages.size(); ++s)
      stages[s].push_back(std::chrono::duration<double, std::milli>(t[kStages[s]]).count());
  }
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
  for (std::size_t s = 0; s < kStages.size(); ++s)
    if (!stages[s].empty()) state.counters[kStageCounters[s]] = vey_bench::median(stages[s]);
  warm.reset();
  SDL_DestroyWindow(window);
  SDL_Quit();
}
BENCHMARK(FieldFrame)->Args({1280, 720, 8})->Args({320, 180, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
