// Costs of the supervision machinery: a supervised thread from spawn to its end, a supervised
// task from spawn to its end, a channel round trip between two threads, and the data-parallel pool
// against a plain loop.
#include "vey-common/src/isolation/parallel_pool.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include "vey-common/src/parallel/pool.hpp"
#include "vey-common/src/runtime/channel.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace vey_common;
using isolation::tree::SpawnTree;
using isolation::tree::SpawnTreeNode;
using isolation::tree::ThreadSpawnTreeNode;

struct Empty {};

// Polls the handle as a frame loop would, but gives the core away after a short spin: a waiter
// that only yields starves the very thread it waits for when the machine is busy.
template <class T, class E>
std::expected<T, E> join(isolation::Handle<T, E>& handle) {
  for (int spins = 0;; ++spins) {
    if (auto end = handle.try_take()) return std::move(*end);
    if (spins < 64) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(5));
    }
  }
}

void SupervisedThreadSpawnAndJoin(benchmark::State& state) {
  auto record = isolation::record::StuckRecord::make(nullptr, 3s).value();
  auto tree = SpawnTree<Empty>::make(record.recorded(), "bench", [](SpawnTreeNode) -> std::expected<Empty, int> {
    return Empty{};
  }).value();
  for (auto _ : state) {
    auto handle = tree.root().spawn_thread("worker", [](ThreadSpawnTreeNode&) { return 1; }).value();
    benchmark::DoNotOptimize(join(handle));
  }
}
BENCHMARK(SupervisedThreadSpawnAndJoin)->UseRealTime();

void SupervisedTaskSpawnAndAwait(benchmark::State& state) {
  auto runtime = runtime::Runtime::start().value();
  auto entered = runtime.handle().enter();
  auto record = isolation::record::StuckRecord::make(nullptr, 3s).value();
  auto tree = SpawnTree<Empty>::make(record.recorded(), "bench", [](SpawnTreeNode) -> std::expected<Empty, int> {
    return Empty{};
  }).value();
  for (auto _ : state) {
    auto handle = tree.root().spawn_task("task", [](SpawnTreeNode) -> asio::awaitable<void> { co_return; }).value();
    benchmark::DoNotOptimize(join(handle));
  }
}
BENCHMARK(SupervisedTaskSpawnAndAwait)->UseRealTime();

void ChannelRoundTripBetweenThreads(benchmark::State& state) {
  auto [to_echo, echo_inbox] = runtime::channel<int>(64);
  auto [to_bench, bench_inbox] = runtime::channel<int>(64);
  std::thread echo([inbox = std::move(echo_inbox), out = std::move(to_bench)]() mutable {
    for (;;) {
      auto got = inbox.recv_for(10s);
      if (!got) return;
      static_cast<void>(out.try_send(*got));
    }
  });
  int i = 0;
  for (auto _ : state) {
    static_cast<void>(to_echo.try_send(++i));
    benchmark::DoNotOptimize(bench_inbox.recv_for(10s));
  }
  to_echo.close();
  echo.join();
}
BENCHMARK(ChannelRoundTripBetweenThreads)->UseRealTime();

constexpr std::size_t kItems = 100'000;

float small_item(std::size_t i) { return std::sqrt(static_cast<float>(i) * 1.5f + 2.0f); }

void PlainLoop(benchmark::State& state) {
  std::vector<float> out(kItems);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kItems; ++i) out[i] = small_item(i);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(PlainLoop);

void PoolParallelFor(benchmark::State& state) {
  if (parallel::Pool::global() == nullptr) static_cast<void>(isolation::build_parallel_pool(0));
  std::vector<float> out(kItems);
  for (auto _ : state) {
    parallel::Pool::global()->parallel_for(kItems, [&](std::size_t i) { out[i] = small_item(i); });
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(PoolParallelFor)->UseRealTime();

}  // namespace
