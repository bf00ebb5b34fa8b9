// Hashing throughput: compare with `b3sum --num-threads 1` on a file of the same size.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "vey-asset/src/hash.hpp"

namespace {

void content_hash(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)));
  std::mt19937_64 random(1);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  for (auto _ : state) {
    benchmark::DoNotOptimize(vey_asset::hash::ContentHash::of(bytes));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(content_hash)->Arg(64 << 20)->Arg(1 << 20)->Arg(4 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
