// The successor's start at open-file limits of 1,024 and the hard limit, against the per-descriptor
// marking of close-on-exec between fork and exec; the cost of marking one descriptor is measured on
// its own and extrapolated to a limit of 1,048,576 (what a container's "unlimited" often becomes).
// The goal: flat across limits, and at least 100× under the extrapolated marking at 1,048,576.
//
// The program is its own successor: started with "--data-dir", it leaves at once.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vey-client/src/os/linux/spawn_successor.hpp"

namespace {

const std::vector<std::string> kArgs{"--data-dir", "/nonexistent", "--attempt", "2"};

rlim_t hard_limit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  return limit.rlim_max == RLIM_INFINITY ? 1048576 : limit.rlim_max;
}

bool set_soft_limit(rlim_t soft) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = soft;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

void wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void BM_SpawnSuccessor(benchmark::State& state) {
  const auto limit = static_cast<rlim_t>(state.range(0));
  if (!set_soft_limit(limit)) return state.SkipWithError("setrlimit");
  // posix_spawn returns once the successor's program is running (glibc waits for the exec); its
  // end is not the start's cost.
  for (auto _ : state) {
    auto pid = vey_client::os::linux::spawn_successor(kArgs);
    if (!pid) return state.SkipWithError("spawn_successor");
    state.PauseTiming();
    wait_for(static_cast<pid_t>(*pid));
    state.ResumeTiming();
  }
  state.counters["limit"] = static_cast<double>(limit);
}

// fork, mark every descriptor from 3 to the limit close-on-exec one by one, exec.
void BM_SpawnMarkingEach(benchmark::State& state) {
  const auto limit = static_cast<rlim_t>(state.range(0));
  if (!set_soft_limit(limit)) return state.SkipWithError("setrlimit");
  std::string self(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
  if (n <= 0) return state.SkipWithError("readlink");
  self.resize(static_cast<std::size_t>(n));
  std::vector<char*> argv{self.data()};
  for (const auto& a : kArgs) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Timed until the successor's program runs: the pipe's end of file comes with the exec.
  for (auto _ : state) {
    int ran[2];
    if (pipe2(ran, O_CLOEXEC) != 0) return state.SkipWithError("pipe2");
    const pid_t pid = fork();
    if (pid == 0) {
      for (rlim_t fd = 3; fd < limit; ++fd) (void)fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
      execv(self.c_str(), argv.data());
      _exit(127);
    }
    close(ran[1]);
    char byte;
    while (read(ran[0], &byte, 1) > 0) {
    }
    close(ran[0]);
    state.PauseTiming();
    wait_for(pid);
    state.ResumeTiming();
  }
  state.counters["limit"] = static_cast<double>(limit);
}

// The marking alone, per descriptor (mostly unopened ones, as in the child), and what it comes to
// at a limit of 1,048,576.
void BM_MarkOneDescriptor(benchmark::State& state) {
  const int span = static_cast<int>(std::min<rlim_t>(hard_limit(), 16384));
  std::int64_t marked = 0;
  for (auto _ : state) {
    for (int fd = 3; fd < span; ++fd) benchmark::DoNotOptimize(fcntl(fd, F_SETFD, FD_CLOEXEC));
    marked += span - 3;
  }
  state.SetItemsProcessed(marked);
  // An inverted rate is seconds per count: counted in billions, it is nanoseconds per descriptor.
  state.counters["ns_per_fd"] = benchmark::Counter(static_cast<double>(marked) * 1e-9,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["s_at_1048576"] = benchmark::Counter(static_cast<double>(marked) / 1048576.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_SpawnSuccessor)->Arg(1024)->Arg(static_cast<std::int64_t>(hard_limit()))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpawnMarkingEach)->Arg(1024)->Arg(static_cast<std::int64_t>(hard_limit()))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MarkOneDescriptor)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--data-dir") == 0) _exit(0);  // the successor
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
