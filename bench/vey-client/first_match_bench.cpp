// The first match frame of a whole run, timed from outside: the program's test build against the
// stand-in spoke on an X server of its own (the end-to-end run's fixture), the player's name typed
// as soon as the entry reads keys.
//   WelcomeToFirstMatchFrame/warm:0   the spoke's welcome → the window's picture leaving
//                                     "Joining...", Mesa's shader cache emptied before each run;
//   WelcomeToFirstMatchFrame/warm:1   the same with a cache that an untimed run filled;
//   SigtermAtFirstMatchFrame          SIGTERM at the welcome (the first match frame being drawn)
//                                     → the program's exit, on an empty cache. Goal: under a
//                                     second.
// Each also reports start_to_welcome_s: the program's start → the welcome, where the loading
// time (the assets, and whatever the driver compiles before a join) lies.
// The program runs without the validation layer, as a player runs it.
// Run it from the environment of scripts/env.sh with this build folder's test paths
// (`cmake/with-temp-home.sh build/bench/vey-client/vey_client_first_match_bench`), once with
// LP_NUM_THREADS=8 and once with LP_NUM_THREADS=2; VEY_END_TO_END_PROGRAM names another build of
// the program to compare with.
#include <signal.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "vey-client/tests/e2e/run_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vey_client::e2e::ProgramRun;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Points Mesa's shader cache at `dir`, made empty first when `empty`.
void mesa_cache_at(const fs::path& dir, bool empty) {
  if (empty) fs::remove_all(dir);
  fs::create_directories(dir);
  ::setenv("MESA_SHADER_CACHE_DIR", dir.c_str(), 1);
}

fs::path first_match_folder() {
  return fs::temp_directory_path() / ("vey-first-match-" + std::to_string(::getpid()));
}

// A run that got its welcome, with what its window showed last before it ("Joining...") and when
// the welcome was seen.
struct Welcomed {
  std::unique_ptr<ProgramRun> run;
  std::string window;
  std::string joining;
  Clock::time_point at;
  Clock::duration from_start{};
};

// Starts the program, types the name and waits for the spoke's welcome, reading the window's
// picture all along; none when the run never got there.
std::optional<Welcomed> until_welcome() {
  const auto start = Clock::now();
  auto run = std::make_unique<ProgramRun>(vey_client::e2e::GameOptions{}, std::nullopt, false);
  if (!run->ready()) return std::nullopt;
  const auto window = vey_client::testing::mapped_window(run->program().pid());
  if (!window) return std::nullopt;
  run->type_name("Vega");
  std::string joining;
  const bool came = run->await([&] {
    if (run->spoke().state().welcomes >= 1) return true;
    joining = vey_client::e2e::window_image(*window);
    return false;
  });
  if (!came) return std::nullopt;
  const auto at = Clock::now();
  return Welcomed{std::move(run), *window, std::move(joining), at, at - start};
}

void welcome_to_first_match_frame(benchmark::State& state, bool cold) {
  const fs::path cache = first_match_folder() / (cold ? "cold" : "warm");
  if (!cold) {
    mesa_cache_at(cache, true);
    if (!until_welcome()) {
      state.SkipWithError("the run that fills the cache never got its welcome");
      return;
    }
  }
  for (auto _ : state) {
    mesa_cache_at(cache, cold);
    auto welcomed = until_welcome();
    if (!welcomed) {
      state.SkipWithError("no welcome");
      break;
    }
    state.counters["start_to_welcome_s"] += seconds(welcomed->from_start);
    const bool shown = welcomed->run->await(
        [&] { return vey_client::e2e::window_image(welcomed->window) != welcomed->joining; });
    if (!shown) {
      state.SkipWithError("the window never left \"Joining...\"");
      break;
    }
    state.SetIterationTime(seconds(Clock::now() - welcomed->at));
  }
  state.counters["start_to_welcome_s"] /= static_cast<double>(state.iterations());
  fs::remove_all(first_match_folder());
}

void WelcomeToFirstMatchFrame(benchmark::State& state) { welcome_to_first_match_frame(state, state.range(0) == 0); }
BENCHMARK(WelcomeToFirstMatchFrame)
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void SigtermAtFirstMatchFrame(benchmark::State& state) {
  const fs::path cache = first_match_folder() / "cold";
  for (auto _ : state) {
    mesa_cache_at(cache, true);
    auto welcomed = until_welcome();
    if (!welcomed) {
      state.SkipWithError("no welcome");
      break;
    }
    state.counters["start_to_welcome_s"] += seconds(welcomed->from_start);
    const auto began = Clock::now();
    ::kill(welcomed->run->program().pid(), SIGTERM);
    const int code = welcomed->run->program().wait();
    state.SetIterationTime(seconds(Clock::now() - began));
    if (code != 0) state.SkipWithError("the program did not exit with 0");
  }
  state.counters["start_to_welcome_s"] /= static_cast<double>(state.iterations());
  fs::remove_all(first_match_folder());
}
BENCHMARK(SigtermAtFirstMatchFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
