// One step of the network watch and one reading of the render clock with full windows: 5 s of
// samples at 60 batches a second for the watch, 2 s of them for the clock. Both run on the main
// thread every step; the goal is under 10 µs together, 0.06 % of a 60 fps frame.
#include <chrono>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "protocol/src/records.hpp"
#include "vey-client/src/play/session/clock.hpp"
#include "vey-client/src/play/session/session.hpp"
#include "vey-client/src/play/session/watch.hpp"

namespace {

namespace session = vey_client::play::session;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kBatchesPerSecond = 60;
constexpr Clock::duration kBatchGap = Clock::duration{1s} / kBatchesPerSecond;
const Clock::time_point kStart = Clock::time_point{} + 1000s;

void BM_WatchStep(benchmark::State& state) {
  session::watch::NetworkWatch watch;
  watch.set_server_bitrate(2'000'000);
  Clock::time_point now = kStart;
  for (std::uint64_t counter = 0; now < kStart + 5s; now += kBatchGap, ++counter) {
    watch.batch({now, (counter % 3 == 0) ? std::nullopt : std::optional(Clock::duration(40ms)), counter * 2});
  }
  for (auto _ : state) {
    watch.step(now);
    benchmark::DoNotOptimize(watch.loss_fraction());
    now += 1ns;  // the window stays full: the oldest sample leaves only after 5 s
  }
  state.counters["samples"] = static_cast<double>(watch.samples().size());
}
BENCHMARK(BM_WatchStep);

void BM_ClockAt(benchmark::State& state) {
  session::clock::RenderClock clock(1000, kStart);
  Clock::time_point now = kStart;
  vey_protocol::Tick tick = 1000;
  for (; now < kStart + 2s; now += kBatchGap) {
    tick += 1;
    session::RecordBatch batch{{{tick, vey_protocol::PlayerLeft{*vey_protocol::PlayerId::make(1)}}}, now, {}, {}, tick};
    clock.upkeep(batch);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(clock.at(now));
    now += 1ns;
  }
  state.counters["samples"] = static_cast<double>(clock.samples().size());
}
BENCHMARK(BM_ClockAt);

}  // namespace
