#pragma once
// The GPU time of a pass's stages after a benchmark's loop, from the view timing's timestamps.
//
//   for (auto _ : state) frame();
//   stage_counters(state, device, timing ? &*timing : nullptr, frame, {{"cull_ms", quality::Stage::Cull}});
//
// One more frame is run first: a frame's timestamp copy arrives with a later poll. Each counter is
// the stage's mean over the frames that arrived; without timing (a device without timestamps) no
// counter is set.
#include <benchmark/benchmark.h>

#include <chrono>
#include <initializer_list>
#include <utility>

#include "vey-render/src/quality/stage.hpp"
#include "vey-render/src/timing/view_timing.hpp"
#include "vey-render/src/vk/device.hpp"

namespace vey_render::bench {

template <class Frame>
void stage_counters(benchmark::State& state, const vk::Device& device, timing::ViewTiming* timing, Frame&& frame,
                    std::initializer_list<std::pair<const char*, quality::Stage>> stages) {
  if (!timing) return;
  frame();
  const auto arrived = timing->arrived(device.timestamp_period());
  if (arrived.empty()) return;
  for (const auto& [name, stage] : stages) {
    double ms = 0;
    for (const auto& [number, times] : arrived) ms += std::chrono::duration<double, std::milli>(times[stage]).count();
    state.counters[name] = ms / double(arrived.size());
  }
}

}  // namespace vey_render::bench
