// Hashing throughput beside its peer in the same program: `b3sum --num-threads 1` as a whole
// process on a file of the same bytes (read from the page cache). The hash as the loader pays it:
// a damaged built file's bytes, held for decoding, refused and hashed where they lie.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/scratch.hpp"
#include "bench/vey-asset/whole_process.hpp"
#include "vey-asset/src/hash.hpp"
#include "vey-asset/src/manifest.hpp"
#include "vey-asset/src/sky.hpp"

namespace {

std::vector<std::uint8_t> random_bytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::mt19937_64 random(1);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

void content_hash(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = random_bytes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vey_asset::hash::ContentHash::of(bytes));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(content_hash)->Arg(64 << 20)->Arg(1 << 20)->Arg(4 << 10)->Unit(benchmark::kMillisecond);

void damaged_file_hash(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = random_bytes(static_cast<std::size_t>(state.range(0)));
  const auto asset = *vey_asset::manifest::AssetName::make("sky");
  const vey_asset::hash::ContentHash named;
  for (auto _ : state) {
    auto read = vey_asset::manifest::decode_held<vey_asset::sky::SkyFile>(bytes, asset, named);
    if (read) state.SkipWithError("random bytes decoded");
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(damaged_file_hash)->Arg(64 << 20)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The peer: the b3sum tool on one thread, start to end, its output thrown away.
void b3sum_process(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = random_bytes(static_cast<std::size_t>(state.range(0)));
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vey-hash-bench-" + std::to_string(::getpid()));
  vey_bench::remove_at_end(file);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  double cpu_seconds = 0;
  for (auto _ : state) {
    const auto cpu = vey_asset::bench::run_whole_process({"b3sum", "--num-threads", "1", file.string()});
    if (!cpu) {
      state.SkipWithError("b3sum did not run");
      break;
    }
    cpu_seconds += *cpu;
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu_seconds * 1e3, benchmark::Counter::kAvgIterations);
  std::filesystem::remove(file);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(b3sum_process)->Arg(64 << 20)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
