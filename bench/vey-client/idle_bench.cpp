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
#include <sstream>
#include <string>
#include <thread>

#include "vey-client/src/play/play.hpp"
#include "vey-client/src/play/show.hpp"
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

}  // namespace
