// One turn of the quality governor with full windows: a second of 60 fps frames in each of its six
// windows, every resource judged, a step up and down sought for each. It runs after every
// presented frame; the goal is under 20 µs, 0.1 % of a 60 fps frame, and no allocation.
#include <chrono>
#include <cstdint>
#include <optional>

#include <benchmark/benchmark.h>

#include "bench/support/allocation_counter.hpp"
#include "vey-client/src/play/governor/governor.hpp"
#include "vey-render/src/face/frame.hpp"

namespace {

namespace governor = vey_client::play::governor;
using namespace std::chrono_literals;
using vey_render::quality::Stage;

constexpr auto kFrame = 16'666'667ns;

// A frame well inside its budgets, with a little jitter so that the sorted windows move.
vey_render::gpu::Drawn frame(std::uint64_t n) {
  vey_render::gpu::Drawn d;
  const auto jitter = std::chrono::nanoseconds((n * 7919) % 1'000'000);
  d.cpu = 4ms + jitter;
  vey_render::quality::StageTimes view;
  for (auto& stage : view.stages) stage = 400us + jitter / 14;
  view.stages[static_cast<std::size_t>(Stage::Scene)] = 3ms + jitter;
  d.stage_times.push_back(view);
  d.memory = {vey_render::gpu::FrameMemory::Source::System, 4ull << 30, (1ull << 30) + n % 4096};
  d.pixels = 1920 * 1080;
  return d;
}

void BM_GivenWithFullWindows(benchmark::State& state) {
  auto g = governor::Governor::make({}, vey_render::quality::Quality::highest(), governor::kTargetFps);
  g.set_on(true);
  auto now = std::chrono::steady_clock::time_point{} + 1000s;
  std::uint64_t n = 0;
  constexpr std::uint64_t kFrames = 256;  // reports to cycle through, made before the loop
  std::vector<vey_render::gpu::Drawn> reports;
  for (std::uint64_t i = 0; i < kFrames; ++i) reports.push_back(frame(i));
  for (; n < 5 * 60; ++n, now += kFrame) benchmark::DoNotOptimize(g.given(reports[n % kFrames], 1ms, now));
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(g.given(reports[n % kFrames], 1ms + std::chrono::microseconds(n % 100), now));
    ++n;
    now += kFrame;
  }
  state.counters["allocations"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
  state.counters["gpu_samples"] = static_cast<double>(g.window(governor::Resource::Gpu).size());
}
BENCHMARK(BM_GivenWithFullWindows);

}  // namespace
