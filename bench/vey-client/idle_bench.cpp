// A static screen's CPU, measured from outside: the program's test build on an X server of its own
// (the end-to-end run's fixture, without the validation layer, as a player runs it), through its
// screens, its CPU time (user and system, every thread) over 20 s once the battle's graphics are
// ready and nothing on the screen moves but the name field's caret.
//   IdleMenu    the main menu, nobody typing;
//   IdleLobby   the lobby of the stand-in spoke's match, which never starts, measured once its field
//               view under the panels has stood still for the settling time since the graphics
//               became ready (vey-render's gpu/still_views.hpp): from then on it is drawn no more.
// Each reports `cores`: CPU seconds per wall second over the window (goal: at most 0.25). Xvfb
// presents without waiting, so unpaced frames follow each other as fast as they are drawn. The
// floor is a program that draws nothing between events: 0 cores. With unchanged UI frames kept
// undrawn, at loads of 17–30 on 8 cores and LP_NUM_THREADS=8: IdleMenu 0.83 → 0.07 cores, IdleLobby
// 0.82 → 0.93 (its field view drawn every frame); with a still view kept too (load 22–25), IdleMenu
// 0.06–0.07 and IdleLobby 0.93 → 0.06 cores. Run it from the
// environment of scripts/env.sh with this build folder's test paths
// (`cmake/with-temp-home.sh build/bench/vey-client/vey_client_idle_bench`), with LP_NUM_THREADS=8
// or 2; another build of the program is compared through a copy of test-paths.env beside a copy of
// the bench whose VEY_END_TO_END_PROGRAM names it (the script reads the file next to the program).
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "vey-client/src/play/play.hpp"
#include "vey-client/src/play/show.hpp"
#include "vey-client/tests/e2e/held_screen.hpp"
#include "vey-client/tests/e2e/run_fixture.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using vey_client::e2e::ProgramRun;

constexpr auto kSettle = std::chrono::seconds(3);
// The time a view takes to count as still, vey-render's gpu/still_views.hpp `kSettle`.
constexpr auto kViewSettle = std::chrono::seconds(10);
constexpr auto kWindow = std::chrono::seconds(20);

// The process's CPU time so far (user and system, all its threads) in seconds; none once gone.
std::optional<double> cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // The fields after the command's closing parenthesis: state is the 3rd, utime the 14th.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  double user = 0;
  double system = 0;
  for (int n = 3; n <= 15 && rest >> field; ++n) {
    if (n == 14) user = std::stod(field);
    if (n == 15) system = std::stod(field);
  }
  return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Waits until the graphics are ready and the screen has settled, then reads the CPU over the window.
void measure(benchmark::State& state, ProgramRun& run, std::chrono::seconds settle = kSettle) {
  if (!run.await([&] { return !run.events(vey_client::play::kGraphicsReady).empty(); })) {
    state.SkipWithError("the graphics never got ready");
    return;
  }
  std::this_thread::sleep_for(settle);
  const pid_t pid = run.program().pid();
  const auto before = cpu_seconds(pid);
  const auto began = Clock::now();
  std::this_thread::sleep_for(kWindow);
  const auto after = cpu_seconds(pid);
  const double wall = std::chrono::duration<double>(Clock::now() - began).count();
  if (!before || !after) {
    state.SkipWithError("the program ended");
    return;
  }
  state.SetIterationTime(wall);
  state.counters["cores"] = (*after - *before) / wall;
}

void IdleMenu(benchmark::State& state) {
  for (auto _ : state) {
    ProgramRun run(vey_client::e2e::GameOptions{}, std::nullopt, false, /*bare_entry=*/false, "1280x800x24");
    if (!run.ready()) {
      state.SkipWithError("the program showed no window");
      break;
    }
    measure(state, run);
  }
}
BENCHMARK(IdleMenu)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void IdleLobby(benchmark::State& state) {
  for (auto _ : state) {
    ProgramRun run(vey_client::e2e::GameOptions{.run_match = false}, std::nullopt, false, /*bare_entry=*/false,
                   "1280x800x24");
    if (!run.ready()) {
      state.SkipWithError("the program showed no window");
      break;
    }
    run.type_name("Vega");
    if (!run.await([&] { return !run.events(vey_client::play::kWelcomeOpened).empty(); })) {
      state.SkipWithError("no welcome");
      break;
    }
    measure(state, run, kSettle + kViewSettle);
  }
}
BENCHMARK(IdleLobby)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// The fields of /proc/PID/smaps_rollup in MiB (Rss, Anonymous, …); none once the process is gone.
std::optional<std::map<std::string, double>> rollup_mib(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/smaps_rollup");
  if (!file) return std::nullopt;
  std::map<std::string, double> fields;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string name;
    double kib = 0;
    if (words >> name >> kib && name.back() == ':') fields[name.substr(0, name.size() - 1)] = kib / 1024.0;
  }
  return fields;
}

// The resident memory of the held match (armed frigates) at 960 × 540, entered from the bare entry, once its graphics are ready and settled:
// `rss_mib`, and from smaps_rollup's proportional shares `anon_mib` (heaps and the driver's
// arenas), `shmem_mib` (a CPU driver's device memory) and `file_mib` (libraries). Goal: at most
// 0.7 GB resident. Measured at load 13–20, LP_NUM_THREADS=8, three runs: rss 746–750 MiB, of it
// device memory 394 (the sky and its mips 171 and the smoke sprites' keys and shades 149, both
// sized by the renderer's fixed capacities, meshes, targets and the UI's textures the rest),
// anonymous 272–277 (lavapipe's compiled pipelines and the heaps) and about 80 of libraries (RSS;
// 22–32 as their proportional share). A malloc_trim(0) called into the running match hands back
// nothing, and a cap of two malloc arenas gives 739 MiB. The sprite keys and shades are written
// before they are read, so they go without the zero fill that committed all 149 MiB at creation:
// at load 34, three runs, rss 598–611 MiB (median 602, 0.81× the 745 and 761 of two runs before),
// device memory 242–243, anonymous 275–287; the keys and shades hold no resident page in this
// match. The sky's 171 MiB stay: its upload writes every level of its image.
void MatchMemory(benchmark::State& state) {
  for (auto _ : state) {
    ProgramRun run(vey_client::e2e::GameOptions{.held_match = true, .fight = true}, std::nullopt, false,
                   /*bare_entry=*/true, "960x540x24");
    if (!run.ready()) {
      state.SkipWithError("the program showed no window");
      break;
    }
    vey_client::e2e::join_held_match(run);
    if (!run.await([&] { return !run.events(vey_client::play::kGraphicsReady).empty(); })) {
      state.SkipWithError("the graphics never got ready");
      break;
    }
    std::this_thread::sleep_for(kSettle + kViewSettle);
    const auto fields = rollup_mib(run.program().pid());
    if (!fields) {
      state.SkipWithError("the program ended");
      break;
    }
    state.SetIterationTime(1);
    const auto field = [&](const char* name) { return fields->contains(name) ? fields->at(name) : 0.0; };
    state.counters["rss_mib"] = field("Rss");
    state.counters["anon_mib"] = field("Pss_Anon");
    state.counters["shmem_mib"] = field("Pss_Shmem");
    state.counters["file_mib"] = field("Pss_File");
  }
}
BENCHMARK(MatchMemory)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
