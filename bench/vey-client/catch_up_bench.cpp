// The missile catch-up after a batch: 2,000 missiles launched 60 ticks before now, flown forward
// one tick at a time on the data-parallel pool. The argument is the number of cores at work: the
// calling thread plus (cores − 1) pool workers; 1 runs on the calling thread alone. The working
// storage is kept from one catch-up to the next, as the missile table keeps it.
#include <benchmark/benchmark.h>

#include "bench/support/allocation_counter.hpp"
#include "vey-client/tests/play/picture/catch_up_match.hpp"

namespace {

using namespace vey_client::play::picture;
namespace fixture = vey_client::play::picture::testing;

using fixture::CatchUpMatch;
constexpr std::uint64_t kMissiles = CatchUpMatch::kSalvos * CatchUpMatch::kMembers;

void BM_CatchUp(benchmark::State& state) {
  static const CatchUpMatch match;
  const Waiting waiting;
  const FlightContext context = match.context();
  const auto cores = static_cast<std::size_t>(state.range(0));
  vey_common::parallel::Pool* pool = cores <= 1 ? nullptr : fixture::pool_of(cores - 1);
  catch_up::Storage storage;
  std::size_t flown = 0;
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    const auto caught = catch_up::catch_up(storage, match.salvos, waiting, context, CatchUpMatch::kNow, pool);
    flown = 0;
    for (const auto& salvo : caught) flown += salvo.flying.size();
    benchmark::DoNotOptimize(caught.data());
  }
  if (flown != kMissiles) state.SkipWithError("not every missile was flown");
  state.counters["missiles"] = static_cast<double>(flown);
  state.counters["allocations_per_catch_up"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
  state.counters["steps/s"] =
      benchmark::Counter(static_cast<double>(flown * CatchUpMatch::kTicksBack), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CatchUp)->ArgName("cores")->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
