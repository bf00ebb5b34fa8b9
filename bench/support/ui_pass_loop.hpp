#pragma once
// The timed loop of a UI pass benchmark: ten frames for the pass's lists to reach their size, then
// one frame an iteration, with the heap allocations of the timed frames counted (the goal is none).
// A program that includes this links the target vey_bench_allocation_counter.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/support/allocation_counter.hpp"
#include "vey-client/src/play/ui/pass/ui_pass.hpp"
#include "vey-render/src/face/ui.hpp"

namespace vey_bench {

template <class Layout>
void time_ui_pass(benchmark::State& state, vey_client::play::ui::pass::UiPass& pass,
                  const vey_client::play::ui::pass::FrameShape& shape, vey_render::ui::UiFrame& kept,
                  Layout&& layout) {
  for (int i = 0; i < 10; ++i) pass.run(shape, kept, layout);
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    pass.run(shape, kept, layout);
    benchmark::DoNotOptimize(kept.primitives.vertices().data());
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}

}  // namespace vey_bench
