// The logging hot paths: an event nobody wants, a recorded event under spans (per-frame logging),
// a run-log line, and the report size cap on an oversized report. The recorded event has spdlog
// beside it as its peer: the same five values into a null sink and into spdlog's ring-buffer sink.
// At load 20–24 (medians of 5): the recorded event 41.9 ns, spdlog's null sink 159 ns (0.26×); the
// event clock's read 13.4 ns where the system's wall-clock read costs 31.5 ns. With the record
// written into its ring inline, at load 34 (medians of 5, two runs of each build in turn, one core):
// 39.8 and 41.7 ns against 162 and 176 ns (0.24×), where the build before gave 44.8 and 51.1 ns
// against 165 and 175 ns (0.27–0.29×); the clock's read 12.8–14.3 ns.
// With each event's values copied raw by a layout fixed where its callsite is compiled (one block
// and its texts, encoded only when the ring is read) and no fields made for the recorder alone, at
// load 19–21 (one core shared with other work, so CPU time; four runs of each build in turn, each a
// median of 5): 25.3–28.2 ns (median 27.2) against spdlog's 143–155 ns (0.18×), where the build
// before gave 36.4–41.5 ns (36.9) against 149–170 ns (0.23×); the clock's read 11.1–14.2 ns.
// Callgrind counts 399 instructions an event, loop included (631 before): the emit and raw block
// about 40, the subscriber and the clock about 80, the layer (span check, block and text copies,
// framing) about 170, the ring write with its lock about 70. The clock's read is the counter's own
// cost on this machine (a read alone runs 12–13 ns); the coarse wall clock reads in 3.5 ns but moves
// in 4 ms steps, too coarse to stamp events with, so the calibrated counter stays.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "bench/support/allocation_counter.hpp"
#include "bench/support/scratch.hpp"

#include "vey-common/src/failure_report/size_cap.hpp"
#include "vey-common/src/logging/event_clock.hpp"
#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/recorder/layer.hpp"
#include "vey-common/src/runlog/runlog.hpp"

namespace {

VEY_LOG_TARGET("vey_common::bench");

using namespace vey_common;

void BM_EventNobodyWants(benchmark::State& state) {
  auto subscriber = logging::Subscriber::Builder()
                        .with(std::make_unique<logging::JsonLinesLayer>(nullptr), logging::level_filter(logging::Level::Error))
                        .build();
  logging::ScopedDefault scoped(*subscriber);
  std::uint64_t i = 0;
  for (auto _ : state) {
    VEY_DEBUG("frame", "index"_f = i, "late"_f = false);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventNobodyWants);

void BM_RecordedEventUnderThreeSpans(benchmark::State& state) {
  auto recorder = std::make_shared<recorder::Recorder>(16u << 20);
  auto subscriber = logging::Subscriber::Builder()
                        .with(std::make_unique<recorder::RecorderLayer>(recorder), recorder::recorded)
                        .build();
  logging::ScopedDefault scoped(*subscriber);
  logging::Span session = VEY_SPAN(logging::Level::Info, "session", "server"_f = "127.0.0.1:4000");
  auto in_session = session.enter();
  logging::Span frame = VEY_SPAN(logging::Level::Debug, "frame", "index"_f = 7u);
  auto in_frame = frame.enter();
  logging::Span pass = VEY_SPAN(logging::Level::Debug, "pass", "name"_f = "shadows", "draws"_f = 12);
  auto in_pass = pass.enter();
  std::uint64_t i = 0;
  VEY_DEBUG("warm-up");  // the ring and the encoding buffer exist from here on
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    VEY_DEBUG("draw", "mesh"_f = i, "vertices"_f = 3 * i, "ms"_f = 0.25, "visible"_f = true, "pipeline"_f = "lit");
    ++i;
  }
  state.counters["allocations_per_event"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordedEventUnderThreeSpans);

// A span recorded before every event: each event then rebuilds its span references from the
// spans' fields, which a thread recording a span may be changing meanwhile.
void BM_RecordedEventAfterItsSpanChanged(benchmark::State& state) {
  auto recorder = std::make_shared<recorder::Recorder>(16u << 20);
  auto subscriber = logging::Subscriber::Builder()
                        .with(std::make_unique<recorder::RecorderLayer>(recorder), recorder::recorded)
                        .build();
  logging::ScopedDefault scoped(*subscriber);
  logging::Span session = VEY_SPAN(logging::Level::Info, "session", "server"_f = "127.0.0.1:4000");
  auto in_session = session.enter();
  logging::Span frame = VEY_SPAN(logging::Level::Debug, "frame", "index"_f = 7u);
  auto in_frame = frame.enter();
  std::uint64_t i = 0;
  VEY_DEBUG("warm-up");
  for (auto _ : state) {
    frame.record("index"_f = i);
    VEY_DEBUG("draw", "mesh"_f = i, "visible"_f = true);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordedEventAfterItsSpanChanged);

// The wall-clock read that every recorded event (and every spdlog message) makes: the floor
// under both, which on a virtual machine's clock source can be half of an event's cost.
void BM_WallClockRead(benchmark::State& state) {
  for (auto _ : state) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    benchmark::DoNotOptimize(now);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WallClockRead);

// The read that stamps events instead (logging/event_clock.hpp): the time-stamp counter through the
// published fit.
void BM_EventClockRead(benchmark::State& state) {
  logging::EventClock clock(logging::system_clock_sources());
  for (auto _ : state) benchmark::DoNotOptimize(clock.unix_nanos());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventClockRead);

// spdlog has no spans: its logger's name stands for them, and the five values go into its message.
template <class Sink>
void spdlog_event(benchmark::State& state, std::shared_ptr<Sink> sink) {
  spdlog::logger logger("session/frame/pass", std::move(sink));
  logger.set_level(spdlog::level::debug);
  std::uint64_t i = 0;
  logger.debug("warm-up");
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    logger.debug("draw mesh={} vertices={} ms={} visible={} pipeline={}", i, 3 * i, 0.25, true, "lit");
    ++i;
  }
  state.counters["allocations_per_event"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void BM_SpdlogEventNullSink(benchmark::State& state) {
  spdlog_event(state, std::make_shared<spdlog::sinks::null_sink_st>());
}
BENCHMARK(BM_SpdlogEventNullSink);

void BM_SpdlogEventRingBufferSink(benchmark::State& state) {
  spdlog_event(state, std::make_shared<spdlog::sinks::ringbuffer_sink_st>(4096));
}
BENCHMARK(BM_SpdlogEventRingBufferSink);

void BM_RunLogLine(benchmark::State& state) {
  const auto data = std::filesystem::temp_directory_path() / ("vey-bench-" + std::to_string(::getpid()));
  vey_bench::remove_at_end(data);
  auto opened = runlog::RunLog::open(data, runlog::RunHeader::this_run(runlog::role::Client{}));
  if (!opened) {
    state.SkipWithError("the run log could not be opened");
    return;
  }
  auto subscriber = logging::Subscriber::Builder()
                        .with(std::make_unique<logging::JsonLinesLayer>(opened->log.writer()),
                              logging::level_filter(logging::Level::Info))
                        .build();
  logging::ScopedDefault scoped(*subscriber);
  std::uint64_t i = 0;
  for (auto _ : state) {
    VEY_INFO("a stale file was skipped at startup", "count"_f = i, "path"_f = "/home/player/.local/share/vey",
             "waited"_f = 1.5);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  std::filesystem::remove_all(data);
}
BENCHMARK(BM_RunLogLine);

error::Json report_of(std::size_t string_bytes, std::size_t line_count, std::size_t line_bytes) {
  std::vector<std::string> lines(line_count, std::string(line_bytes, 'l'));
  return error::Json{{"run", {{"build_id", "abcdef012345"}, {"pid", 1}}},
                     {"cause", {{"Escalated", {{"error", std::string(string_bytes, 'e')}}}}},
                     {"log_tail", {{"Lines", lines}}}};
}

void BM_ReportBytesOneMebibyteString(benchmark::State& state) {
  const error::Json report = report_of(1 << 20, 10, 100);
  for (auto _ : state) benchmark::DoNotOptimize(failure_report::report_bytes(report));
}
BENCHMARK(BM_ReportBytesOneMebibyteString)->Unit(benchmark::kMillisecond);

void BM_ReportBytesOneMebibyteOfLines(benchmark::State& state) {
  const error::Json report = report_of(100, 200, 5243);
  for (auto _ : state) benchmark::DoNotOptimize(failure_report::report_bytes(report));
}
BENCHMARK(BM_ReportBytesOneMebibyteOfLines)->Unit(benchmark::kMillisecond);

}  // namespace
