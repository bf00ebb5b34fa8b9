// The first start, timed from outside: the program's test build against the stand-in spoke on an X
// server of its own (the end-to-end run's fixture), without the validation layer, under a Vulkan
// layer of the benchmark's own that notes the time of every present (present_trace/). The bare
// entry stands in for the main menu: its first picture is the start's first screen.
//   FirstStart/warm:0|1   Mesa's shader cache emptied before the run, or filled by an untimed run:
//     start_to_menu_s       the program's start → its first present once the window is shown (the
//                           first picture a player sees; goal ≤ 3 s, cold and warm);
//     show_ms               the first present, made while the window is still hidden → that one:
//                           the window's show (where no window manager runs, as on this Xvfb, SDL
//                           waits 100 ms for one to apply the full screen; no picture is lost);
//     longest_gap_ms        the longest time between two presents from the first shown one until
//                           the log says every pipeline was compiled and drawn once (goal ≤ 100 ms);
//     gap_at_s              start → the present that began that gap (where the stall falls);
//     presents              the presents traced until then;
//     longest_key_ms        the longest key → window picture delay of a name typed meanwhile, read
//                           with xwd (so a few tens of ms above the program's own; goal ≤ 100 ms);
//     ready_s               start → every pipeline compiled and drawn once, read from the log's
//                           line (a warm start gets ready while the name is typed; goal warm ≤ 2 s);
//     compiled_ahead_s      the helpers' time per pipeline, summed (their compiles side by side);
//     ready_over_compiled   ready_s / compiled_ahead_s (goal cold on 8 threads ≤ 0.25);
//     process_cpu_s         the program's CPU time from its GPU build to ready;
//     load                  the machine's one-minute load when the run began (it is shared).
//   JoinToMatch/warm:0|1/peer:0|1  the name typed and Return pressed at once, then 3 s into the
//                         match, with this build's program or (peer:1) VEY_PEER_PROGRAM's (its
//                         build's assets in VEY_PEER_ASSETS); a warm
//                         cache is filled once per process, so repetitions interleave
//                         (--benchmark_enable_random_interleaving) without filling it again:
//     longest_gap_ms        the longest time between two presents from the Return on (goal
//                           ≤ 100 ms; also the iteration's time);
//     gap_at_s              Return → the present that began that gap;
//     welcome_s             Return → the spoke's welcome (the window keeps its still "Joining..."
//                           picture meanwhile, so no frame presents: that wait is the join's);
//     welcome_to_frame_ms   the welcome → the match's first present;
//     match_gap_ms          the longest time between two presents from that one on.
//   SigtermAt/moment:0..4 SIGTERM during a cold start at the first screen (0), while a name is
//                         typed (1), after Return while the join waits (2), at the welcome (3) and
//                         2 s into the match (4) → the program's exit (goal ≤ 0.5 s), exit code 0;
//     seen_ms               SIGTERM → the log's line of the signal's quit (the main thread's, or the
//                           stop deadline's when the main thread was held that long);
//     torn_down_ms          SIGTERM → the log's last tear-down step (the rest is the run's finish);
//     closed_ms             SIGTERM → the log's clean-exit line seen (the rest is the process's end).
//   VEY_STOP_STACKS=folder  every thread's stack 300 ms after the SIGTERM (see stacks_after_stop).
//   VEY_START_LOGS=folder   each run's log kept there (its header's start and "the window was shown"
//                           give the menu's time of a SigtermAt run, which starts cold), and the
//                           present times of a FirstStart or JoinToMatch run beside it.
// Run it from the environment of scripts/env.sh with this build folder's test paths
// (`cmake/with-temp-home.sh build/bench/vey-client/vey_client_first_start_bench`), once with
// LP_NUM_THREADS=8 and once with LP_NUM_THREADS=2.
#include <signal.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vey-client/src/play/show.hpp"
#include "vey-client/src/supervisor/supervisor.hpp"
#include "vey-client/tests/e2e/run_fixture.hpp"
#include "vey-render/src/face/gpu.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vey_client::e2e::ProgramRun;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// How long JoinToMatch watches the match after its welcome.
constexpr auto kIntoTheMatch = std::chrono::seconds(3);

fs::path bench_folder() { return fs::temp_directory_path() / ("vey-first-start-" + std::to_string(::getpid())); }

double load() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

// Whether the shader cache holds what a run that got ready filled it with (JoinToMatch's warm runs).
bool warm_cache_filled = false;

// Removes the benchmark's folder, Mesa's cache with it.
void remove_bench_folder() {
  fs::remove_all(bench_folder());
  warm_cache_filled = false;
}

// Points Mesa's shader cache at `dir` (emptied first when `empty`) and the present trace at a new
// file; gives that file.
fs::path prepare(bool empty) {
  const fs::path cache = bench_folder() / "mesa";
  if (empty) {
    fs::remove_all(cache);
    warm_cache_filled = false;
  }
  fs::create_directories(cache);
  ::setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
  const fs::path trace = bench_folder() / "presents.txt";
  fs::remove(trace);
  ::setenv("VK_LAYER_PATH", VEY_PRESENT_TRACE_LAYER_DIR, 1);
  ::setenv("VK_INSTANCE_LAYERS", "VK_LAYER_VEY_present_trace", 1);
  ::setenv("VEY_PRESENT_TRACE", trace.c_str(), 1);
  return trace;
}

std::vector<Clock::time_point> presents(const fs::path& trace) {
  std::vector<Clock::time_point> out;
  std::ifstream in(trace);
  for (long long ns = 0; in >> ns;) out.emplace_back(std::chrono::nanoseconds(ns));
  return out;
}

// Waits, over several of the fixture's deadlines, for the log to hold `message`.
bool await_event(ProgramRun& run, std::string_view message, int rounds = 6) {
  for (int round = 0; round < rounds; ++round) {
    if (run.await([&] { return !run.events(message).empty(); })) return true;
  }
  return false;
}

// Waits until the bare entry reads keys (as ProgramRun::type_name does) and types `name` one key at
// a time; gives the longest key → picture delay. A key's picture is one the window did not show
// since the key before (the caret's blink shows two).
std::optional<Clock::duration> type_timed(ProgramRun& run, const std::string& name) {
  const std::string window = run.window();
  if (!run.await([&] { return !run.events(vey_client::os::event_loop::kWindowShown).empty(); })) return std::nullopt;
  if (std::system(("xdotool windowfocus --sync " + window + " 2>/dev/null").c_str()) != 0) return std::nullopt;
  const std::string first = vey_client::e2e::window_image(window);
  if (!run.await([&] { return vey_client::e2e::window_image(window) != first; })) return std::nullopt;
  Clock::duration longest{};
  for (const char key : name) {
    std::set<std::string> seen;
    for (const auto until = Clock::now() + std::chrono::milliseconds(700); Clock::now() < until;) {
      seen.insert(vey_client::e2e::window_image(window));
    }
    const auto typed = Clock::now();
    if (std::system(("xdotool type '" + std::string(1, key) + "'").c_str()) != 0) return std::nullopt;
    if (!run.await([&] { return !seen.contains(vey_client::e2e::window_image(window)); })) return std::nullopt;
    longest = std::max(longest, Clock::now() - typed);
  }
  return longest;
}

// The longest time between two presents of `times` that begins between `from` and `until`, and the
// present that began it.
std::pair<Clock::duration, Clock::time_point> longest_gap(const std::vector<Clock::time_point>& times,
                                                           Clock::time_point from, Clock::time_point until) {
  Clock::duration gap{};
  Clock::time_point at = from;
  for (std::size_t i = 1; i < times.size() && times[i - 1] < until; ++i) {
    if (times[i - 1] < from) continue;
    if (times[i] - times[i - 1] > gap) {
      gap = times[i] - times[i - 1];
      at = times[i - 1];
    }
  }
  return {gap, at};
}

// With VEY_START_LOGS naming a folder: each run's log, into <what>-<n>.log there, and its present
// times (`trace`, the monotonic clock's nanoseconds, as perf's `-k CLOCK_MONOTONIC` stamps its
// samples) into <what>-<n>.presents beside it.
void keep_log(const ProgramRun& run, const std::string& what, const fs::path& trace = {}) {
  const char* folder = std::getenv("VEY_START_LOGS");
  if (folder == nullptr) return;
  static int runs = 0;
  const std::string name = what + "-" + std::to_string(::getpid()) + "-" + std::to_string(runs++);
  std::ofstream(fs::path(folder) / (name + ".log")) << run.log();
  std::error_code ignored;
  if (!trace.empty()) fs::copy_file(trace, fs::path(folder) / (name + ".presents"), ignored);
}

// When the run log first says `message`, read from its timestamp ("2026-12-15T23:10:43.076837Z").
std::optional<std::chrono::system_clock::time_point> logged_at(ProgramRun& run, std::string_view message) {
  std::istringstream lines(run.log());
  for (std::string line; std::getline(lines, line);) {
    const auto event = nlohmann::json::parse(line, nullptr, false);
    if (!event.is_object() || !event.contains("fields") || event["fields"].value("message", "") != message) continue;
    const std::string stamp = event.value("timestamp", "");
    std::tm utc{};
    double second = 0;
    if (std::sscanf(stamp.c_str(), "%d-%d-%dT%d:%d:%lfZ", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour,
                    &utc.tm_min, &second) != 6) {
      return std::nullopt;
    }
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    const auto whole = std::chrono::system_clock::from_time_t(::timegm(&utc));
    return whole + std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(second));
  }
  return std::nullopt;
}

// A time of the log (the system clock) on the bench's clock, by their offset now.
Clock::time_point on_bench_clock(std::chrono::system_clock::time_point logged) {
  return Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::system_clock::now() - logged);
}

// Empties the shader cache and fills it with a run that gets ready; false (the state told) when
// that run never did.
bool fill_warm_cache(benchmark::State& state) {
  prepare(true);
  ProgramRun filling(vey_client::e2e::GameOptions{}, std::nullopt, false);
  if (!filling.ready() || !await_event(filling, vey_render::gpu_root::kGraphicsReady)) {
    state.SkipWithError("the run that fills the cache never got ready");
    return false;
  }
  // Ended as a player's stop, so that Mesa writes its cache out whole (as the end-to-end warm run
  // does): a run killed while Mesa's cache thread still writes can leave a part of the cache that
  // the next run drops, and then finds less than a warm start would.
  if (::kill(filling.program().pid(), SIGTERM) != 0 || filling.program().wait() != 0) {
    state.SkipWithError("the run that fills the cache did not stop cleanly");
    return false;
  }
  warm_cache_filled = true;
  return true;
}

// A timed run started on a cache emptied first when `cold`, the present trace at `trace` and the
// load noted; none (the state told) when the program did not start.
std::unique_ptr<ProgramRun> timed_run(benchmark::State& state, bool cold, fs::path& trace) {
  trace = prepare(cold);
  state.counters["load"] = load();
  auto run = std::make_unique<ProgramRun>(vey_client::e2e::GameOptions{}, std::nullopt, false);
  if (!run->ready()) {
    state.SkipWithError("the program did not start");
    return nullptr;
  }
  return run;
}

void first_start(benchmark::State& state, bool cold) {
  if (!cold && !fill_warm_cache(state)) return;
  for (auto _ : state) {
    fs::path trace;
    const auto started = timed_run(state, cold, trace);
    if (!started) break;
    ProgramRun& run = *started;
    // The program's own start, after the X server's and the stand-in spoke's.
    const auto start = run.started_at();
    const auto key = type_timed(run, "Vega");
    if (!key) {
      state.SkipWithError("the name could not be typed");
      break;
    }
    static_cast<void>(std::system("xdotool key Return"));
    if (!await_event(run, vey_render::gpu_root::kGraphicsReady)) {
      state.SkipWithError("never ready");
      break;
    }
    // When the log says so, not when the wait above saw it: a warm start gets ready while the name
    // is still being typed.
    const auto logged = logged_at(run, vey_render::gpu_root::kGraphicsReady);
    if (!logged) {
      state.SkipWithError("the ready line has no time");
      break;
    }
    const auto ready_at = on_bench_clock(*logged);
    const auto shown = logged_at(run, vey_client::os::event_loop::kWindowShown);
    const auto ready = run.events(vey_render::gpu_root::kGraphicsReady).front();
    const auto times = presents(trace);
    const auto first_shown =
        shown ? std::ranges::lower_bound(times, on_bench_clock(*shown)) : times.end();
    if (first_shown == times.end()) {
      state.SkipWithError("no present was traced once the window was shown");
      break;
    }
    const auto [gap, gap_at] = longest_gap(times, *first_shown, ready_at);
    const double ready_s = seconds(ready_at - start);
    const double compiled = ready["compiled_ahead_ms"].get<double>() / 1000.0;
    state.counters["start_to_menu_s"] = seconds(*first_shown - start);
    state.counters["show_ms"] = millis(*first_shown - times.front());
    state.counters["longest_gap_ms"] = millis(gap);
    state.counters["gap_at_s"] = seconds(gap_at - start);
    state.counters["presents"] = static_cast<double>(times.size());
    state.counters["longest_key_ms"] = millis(*key);
    state.counters["ready_s"] = ready_s;
    state.counters["compiled_ahead_s"] = compiled;
    state.counters["ready_over_compiled"] = compiled > 0 ? ready_s / compiled : 0.0;
    state.counters["process_cpu_s"] = ready["process_cpu_ms"].get<double>() / 1000.0;
    state.SetIterationTime(ready_s);
    keep_log(run, "start", trace);
  }
  remove_bench_folder();
}

void FirstStart(benchmark::State& state) { first_start(state, state.range(0) == 0); }
BENCHMARK(FirstStart)->ArgName("warm")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// The program a JoinToMatch run starts: this build's, or with `peer` the one VEY_PEER_PROGRAM names
// with the assets of its build in VEY_PEER_ASSETS (another build to compare with, run in the same
// process so that its runs can interleave).
bool use_program(bool peer) {
  static const auto own = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  };
  static const std::string program = own("VEY_END_TO_END_PROGRAM");
  static const std::string assets = own("VEY_CLIENT_ASSETS");
  const char* other = std::getenv("VEY_PEER_PROGRAM");
  const char* other_assets = std::getenv("VEY_PEER_ASSETS");
  if (peer && (other == nullptr || other_assets == nullptr)) return false;
  ::setenv("VEY_END_TO_END_PROGRAM", peer ? other : program.c_str(), 1);
  ::setenv("VEY_CLIENT_ASSETS", peer ? other_assets : assets.c_str(), 1);
  return true;
}

void join_to_match(benchmark::State& state, bool cold, bool peer) {
  if (!use_program(peer)) {
    state.SkipWithError("VEY_PEER_PROGRAM or VEY_PEER_ASSETS is not set");
    return;
  }
  // A warm cache is filled once (till a cold run empties it): the shaders are the same for every
  // build compared.
  if (!cold && !warm_cache_filled && !fill_warm_cache(state)) return;
  for (auto _ : state) {
    fs::path trace;
    const auto started = timed_run(state, cold, trace);
    if (!started) break;
    ProgramRun& run = *started;
    run.type_name("Vega");
    const auto asked = Clock::now();
    bool welcomed = false;
    for (int round = 0; round < 6 && !welcomed; ++round) {
      welcomed = run.await([&] { return run.spoke().state().welcomes >= 1; });
    }
    if (!welcomed) {
      state.SkipWithError("no welcome");
      break;
    }
    const auto welcome = Clock::now();
    std::this_thread::sleep_for(kIntoTheMatch);
    const auto until = Clock::now();
    const auto times = presents(trace);
    const auto [gap, gap_at] = longest_gap(times, asked, until);
    state.counters["longest_gap_ms"] = millis(gap);
    state.counters["gap_at_s"] = seconds(gap_at - asked);
    state.counters["welcome_s"] = seconds(welcome - asked);
    const auto first_frame = std::ranges::lower_bound(times, welcome);
    if (first_frame == times.end()) {
      state.SkipWithError("no match frame was presented");
      break;
    }
    state.counters["welcome_to_frame_ms"] = millis(*first_frame - welcome);
    state.counters["match_gap_ms"] = millis(longest_gap(times, *first_frame, until).first);
    state.SetIterationTime(millis(gap) / 1000.0);
    keep_log(run, "join", trace);
  }
  if (cold) remove_bench_folder();
}

void JoinToMatch(benchmark::State& state) { join_to_match(state, state.range(0) == 0, state.range(1) == 1); }
BENCHMARK(JoinToMatch)
    ->ArgNames({"warm", "peer"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Brings a cold start to `moment` (see the top); false when it never got there.
bool reach(ProgramRun& run, int moment) {
  if (!run.await([&] { return !run.events(vey_client::os::event_loop::kWindowShown).empty(); })) return false;
  if (moment == 0) return true;
  if (moment == 1) {
    const std::string window = run.window();
    if (std::system(("xdotool windowfocus --sync " + window + " 2>/dev/null").c_str()) != 0) return false;
    const std::string first = vey_client::e2e::window_image(window);
    if (!run.await([&] { return vey_client::e2e::window_image(window) != first; })) return false;
    return std::system("xdotool type --delay 40 'Ve'") == 0;
  }
  run.type_name("Vega");
  if (moment == 2) return run.await([&] { return !run.events(vey_client::play::kBareAsked).empty(); });
  for (int round = 0; round < 6; ++round) {
    if (run.await([&] { return run.spoke().state().welcomes >= 1; })) break;
  }
  if (run.spoke().state().welcomes < 1) return false;
  if (moment == 4) std::this_thread::sleep_for(std::chrono::seconds(2));
  return true;
}

constexpr std::string_view kCleanExit = R"({"event":"clean-exit"})";

// With VEY_STOP_STACKS naming a folder: every thread's stack of a program still running 300 ms
// after the SIGTERM (or once the log says VEY_STOP_STACKS_AFTER), into moment-N.txt there (gdb
// stops the program meanwhile: no figure then).
void stacks_after_stop(ProgramRun& run, int moment) {
  const char* folder = std::getenv("VEY_STOP_STACKS");
  if (folder == nullptr) return;
  // VEY_STOP_STACKS_AFTER: a log message to wait for first (a step of the tear-down).
  if (const char* after = std::getenv("VEY_STOP_STACKS_AFTER")) {
    run.await([&] { return !run.events(after).empty(); });
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  if (run.ended()) return;
  const std::string out = (fs::path(folder) / ("moment-" + std::to_string(moment) + ".txt")).string();
  static_cast<void>(std::system(("gdb -p " + std::to_string(run.program().pid()) +
                                 " -batch -ex 'thread apply all bt' > '" + out + "' 2>&1")
                                    .c_str()));
}

void SigtermAt(benchmark::State& state) {
  const int moment = static_cast<int>(state.range(0));
  for (auto _ : state) {
    prepare(true);
    state.counters["load"] = load();
    ProgramRun run(vey_client::e2e::GameOptions{}, std::nullopt, false);
    if (!run.ready() || !reach(run, moment)) {
      state.SkipWithError("the moment never came");
      break;
    }
    const auto began = Clock::now();
    const auto began_wall = std::chrono::system_clock::now();
    ::kill(run.program().pid(), SIGTERM);
    stacks_after_stop(run, moment);
    // The log's clean-exit line is the run's last write; what follows it is the process's own end.
    std::optional<Clock::time_point> closed;
    while (!run.ended()) {
      if (!closed && run.log().find(kCleanExit) != std::string::npos) closed = Clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const int code = run.program().wait();
    if (closed) state.counters["closed_ms"] = millis(*closed - began);
    state.SetIterationTime(seconds(Clock::now() - began));
    // Where the time went: the main thread's reading of the signal, then the tear-down's steps.
    if (const auto seen = logged_at(run, vey_client::supervisor::kSignalQuit)) {
      state.counters["seen_ms"] = millis(*seen - began_wall);
    }
    if (const auto ended = logged_at(run, vey_client::supervisor::kEndEndsSupervision)) {
      state.counters["torn_down_ms"] = millis(*ended - began_wall);
    }
    keep_log(run, "sigterm-" + std::to_string(moment));
    if (code != 0) state.SkipWithError("the program did not exit with 0");
  }
  remove_bench_folder();
}
BENCHMARK(SigtermAt)->ArgName("moment")->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
