// The missile catch-up after a batch: 2,000 missiles launched 60 ticks before now, flown forward
// one tick at a time on the data-parallel pool. The argument is the number of cores at work: the
// calling thread plus (cores − 1) pool workers; 1 runs on the calling thread alone.
#include <benchmark/benchmark.h>

#include <map>
#include <thread>

#include "vey-client/src/play/picture/catch_up.hpp"
#include "vey-client/src/play/picture/kept.hpp"
#include "vey-client/tests/play/picture/fixture.hpp"

namespace {

using namespace vey_client::play::picture;
namespace fixture = vey_client::play::picture::testing;

constexpr Tick kNow = 10'000;
constexpr Tick kTicksBack = 60;
constexpr std::uint64_t kSalvos = 50;
constexpr std::uint64_t kMembers = 40;  // 50 × 40 = 2,000 missiles

vey_common::parallel::Pool* pool_with(std::size_t workers) {
  static std::map<std::size_t, vey_common::parallel::Pool*> pools;
  auto& pool = pools[workers];
  if (pool == nullptr) {
    vey_common::parallel::Pool::Builder builder{.threads = workers, .spawn = [](std::size_t, std::function<void()> loop) {
                                                  std::thread(std::move(loop)).detach();
                                                  return true;
                                                }};
    pool = vey_common::parallel::Pool::make(std::move(builder)).value();
  }
  return pool;
}

struct Match {
  vey_protocol::ShownClasses classes = fixture::shown_classes();
  BodyFiles bodies = fixture::bodies();
  KeptSecond kept;
  std::vector<Salvo> salvos;

  Match() {
    // Ten launchers and ten targets, each with a motion before the launches and one at now (the
    // keep window holds the older one while it is still in force at the keep point).
    for (std::uint64_t s = 1; s <= 10; ++s) {
      for (const Tick t : {kNow - kTicksBack - 40, kNow}) {
        const int x = static_cast<int>(s) * 100'000;
        kept.push(fixture::ship(s), ShipMotion{t, fixture::segment(x, 0, 0, 640, 20)});
        kept.push(fixture::ship(100 + s), ShipMotion{t, fixture::segment(x, 640'000, 0, -640)});
      }
    }
    for (std::uint64_t i = 0; i < kSalvos; ++i) {
      const auto chain = fixture::launch(fixture::ship(1 + i % 10), 1'000 + i * kMembers, kMembers,
                                         fixture::ship(101 + i % 10), kNow - kTicksBack, 0);
      salvos.push_back(fixture::salvo(chain, kNow - kTicksBack));
    }
  }
};

void BM_CatchUp(benchmark::State& state) {
  static const Match match;
  const Waiting waiting;
  const FlightContext context{&match.classes, &match.bodies, &match.kept};
  const auto cores = static_cast<std::size_t>(state.range(0));
  vey_common::parallel::Pool* pool = cores <= 1 ? nullptr : pool_with(cores - 1);
  std::size_t flown = 0;
  for (auto _ : state) {
    const auto caught = catch_up::catch_up(match.salvos, waiting, context, kNow, pool);
    flown = 0;
    for (const auto& salvo : caught) flown += salvo.flying.size();
    benchmark::DoNotOptimize(caught.data());
  }
  if (flown != kSalvos * kMembers) state.SkipWithError("not every missile was flown");
  state.counters["missiles"] = static_cast<double>(flown);
  state.counters["steps/s"] =
      benchmark::Counter(static_cast<double>(flown * kTicksBack), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CatchUp)->ArgName("cores")->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
