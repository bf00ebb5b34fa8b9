// The program as a process under X11 (Xvfb) with the stand-in app, timed from outside:
//   StartToWindowShown   spawn → the window "Korvane" mapped (MapNotify on the root window),
//                        beside the same for a bare SDL2 program that only shows a window;
//   SigtermToExit        SIGTERM to the shown program → its exit. Goal: under 100 ms, no grace
//                        waited (every tree ends at once).
#include <X11/Xlib.h>
#include <fcntl.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/scratch.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Display {
  ::Display* x = XOpenDisplay(nullptr);
  Display() {
    if (x != nullptr) XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  }
  ~Display() {
    if (x != nullptr) XCloseDisplay(x);
  }
  // Waits for the next top-level window to be mapped.
  void wait_for_map() const {
    XEvent event;
    do {
      XNextEvent(x, &event);
    } while (event.type != MapNotify);
  }
};

pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

fs::path bench_folder() { return fs::temp_directory_path() / ("vey-process-bench-" + std::to_string(::getpid())); }

// A data folder of its own for every start; all of them go when the program ends.
std::vector<std::string> client_args() {
  static int run = 0;
  if (run == 0) vey_bench::remove_at_end(bench_folder());
  const fs::path data = bench_folder() / std::to_string(run++);
  return {VEY_CLIENT_PROGRAM, "--data-dir", data.string()};
}

void start_to_window(benchmark::State& state, const std::vector<std::string>& args) {
  Display display;
  if (display.x == nullptr) {
    state.SkipWithError("no X display");
    return;
  }
  for (auto _ : state) {
    const auto began = Clock::now();
    const pid_t pid = spawn(args);
    display.wait_for_map();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
}

void StartToWindowShown(benchmark::State& state) { start_to_window(state, client_args()); }
BENCHMARK(StartToWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BareSdlStartToWindowShown(benchmark::State& state) { start_to_window(state, {VEY_BARE_WINDOW_PROGRAM}); }
BENCHMARK(BareSdlStartToWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void SigtermToExit(benchmark::State& state) {
  Display display;
  if (display.x == nullptr) {
    state.SkipWithError("no X display");
    return;
  }
  for (auto _ : state) {
    const pid_t pid = spawn(client_args());
    display.wait_for_map();
    const auto began = Clock::now();
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the program did not exit with 0");
  }
}
BENCHMARK(SigtermToExit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
