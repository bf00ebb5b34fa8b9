// The cost of an isolation boundary: around work that returns (every event-loop handler and task
// poll pays it) and around one panic raised and caught.
//
// Every allocation of the process is counted, so the empty boundary shows that it allocates
// nothing ("allocs/iter" must read 0).
#include <benchmark/benchmark.h>

#include <atomic>

#include "bench/support/allocation_counter.hpp"
#include "vey-common/src/isolation/isolate.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/isolation/panic_hook.hpp"

namespace {

using namespace vey_common::isolation;

void allocations_per_iteration(benchmark::State& state, std::size_t before) {
  state.counters["allocs/iter"] = benchmark::Counter(
      static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_BoundaryAroundEmptyBody(benchmark::State& state) {
  const std::size_t before = allocations.load();
  for (auto _ : state) {
    auto done = isolate([] {});
    benchmark::DoNotOptimize(done);
  }
  allocations_per_iteration(state, before);
}
BENCHMARK(BM_BoundaryAroundEmptyBody);

void BM_BoundaryWithStateAroundEmptyBody(benchmark::State& state) {
  const std::size_t before = allocations.load();
  int carried = 0;
  for (auto _ : state) {
    auto done = isolate(carried, 1, [](int& s, int& add) { return s + add; });
    benchmark::DoNotOptimize(done);
    carried = done->state;
  }
  allocations_per_iteration(state, before);
}
BENCHMARK(BM_BoundaryWithStateAroundEmptyBody);

void BM_PanicRaisedAndCaught(benchmark::State& state) {
  const std::size_t before = allocations.load();
  for (auto _ : state) {
    auto done = isolate([] { panic("benchmark panic"); });
    benchmark::DoNotOptimize(done);
  }
  allocations_per_iteration(state, before);
}
BENCHMARK(BM_PanicRaisedAndCaught);

}  // namespace
