// The post-processing chain at 1280×720 on the machine's Vulkan device: one view's bloom (prefilter,
// five down and five up passes), exposure histogram and reduce, and tone mapping into the output,
// recorded, submitted and waited for. `LayerEmptyFrame` (layer_bench's cleared 1280×720 target,
// waited for) runs in the same program, so the ratio of the two is the chain's cost in empty
// frames on this machine. `PostChain` also reports the GPU time of the "Bloom", "Exposure" and
// "Tonemap" passes from their timestamps, averaged over the frames.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/vey-render/bench_device.hpp"
#include "bench/vey-render/stage_times.hpp"
#include "vey-render/src/post/pass.hpp"
#include "vey-render/src/quality/tuning.hpp"
#include "vey-render/src/pass/targets.hpp"

namespace {

using namespace vey_render;
using namespace vey_render::bench;


void PostChain(benchmark::State& state) {
  PassBench s;
  const auto& context = s.context;
  auto targets = *vey_render::pass::Targets::make(context, {kWidth, kHeight}, 8);
  std::vector<pipeline::PipelineJob> jobs;
  auto pass = *post::PostPass::make(context, targets, jobs);
  s.build(jobs);
  const auto [output, clear] = ClearedTarget::make(s.device, vk::TextureFormat::Rgba8Unorm);
  auto light = s.device.create_buffer({"scene light", 176, vk::BufferUsage::kUniform});
  auto view = *pass.open_view(context, light);
  auto timing = *timing::ViewTiming::open(context);
  const post::PostTuning tuning = post::PostTuning::from(quality::Tuning::defaults().post);
  auto queue = s.device.queue();
  auto now = std::chrono::steady_clock::now();
  const auto frame = [&] {
    auto encoder = s.device.create_command_encoder();
    now += std::chrono::milliseconds(16);
    pass.record_at(queue, view, encoder,
                   {output, {0, 0}, {kWidth, kHeight}, {0, 0, kWidth, kHeight}, tuning, timing ? &*timing : nullptr}, now);
    if (timing) timing->resolve(encoder);
    queue.submit(encoder.finish());
    s.device.poll(vk::Wait::yes);
  };
  for (int i = 0; i < 10; ++i) frame();
  if (timing) std::ignore = timing->arrived(s.device.timestamp_period());
  for (auto _ : state) frame();
  stage_counters(state, s.device, timing ? &*timing : nullptr, frame,
                 {{"bloom_ms", quality::Stage::Bloom}, {"exposure_ms", quality::Stage::Exposure},
                  {"tonemap_ms", quality::Stage::Tonemap}});
}
BENCHMARK(PostChain)->Unit(benchmark::kMicrosecond);

}  // namespace
