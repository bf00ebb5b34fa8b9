// The JSON form of an error with a float field: what logging an error costs.
#include <string>

#include <benchmark/benchmark.h>

#include "vey-common/src/error/error.hpp"
#include "vey-common/src/error/file_error.hpp"

namespace bench {

using namespace vey_common::error::describing;

// A named namespace holds the type, so argument-dependent lookup can find the two functions below
// from the error code.
struct Slow {
  double waited;
  std::string what;
  std::uint32_t tries;
};
inline auto describe(const Slow& e) {
  return variant("Slow", field("waited", e.waited), field("what", e.what), field("tries", e.tries));
}

// The empty tag picks the overload without a Slow value, and lookup still reaches this namespace
// through the tag's template argument.
constexpr std::string_view escalated_type_name(std::type_identity<Slow>) { return "bench::Slow"; }

}  // namespace bench

namespace {

using namespace vey_common::error;

// 0.1 + 0.2 is 0.30000000000000004 as a double, so its shortest exact text needs 17 significant
// digits, a long case for a float.
void json_of_an_error_with_a_float(benchmark::State& state) {
  const bench::Slow error{0.1 + 0.2, "the stream", 3};
  for (auto _ : state) benchmark::DoNotOptimize(json(error));
}
BENCHMARK(json_of_an_error_with_a_float);

// The same error as above with the text written out too, so the difference between the two times
// is the cost of compact.
void compact_text_of_an_error_with_a_float(benchmark::State& state) {
  const bench::Slow error{0.1 + 0.2, "the stream", 3};
  for (auto _ : state) benchmark::DoNotOptimize(compact(json(error)));
}
BENCHMARK(compact_text_of_an_error_with_a_float);

void json_of_a_file_error(benchmark::State& state) {
  const FileError error{"/home/player/.local/share/vey/settings.toml", FileOp::Write, IoFailure::os(28)};
  for (auto _ : state) benchmark::DoNotOptimize(compact(json(error)));
}
BENCHMARK(json_of_a_file_error);

// Takes the error itself, with no JSON value built here first.
void debug_text_of_an_error_with_a_float(benchmark::State& state) {
  const bench::Slow error{0.1 + 0.2, "the stream", 3};
  for (auto _ : state) benchmark::DoNotOptimize(debug_text(error));
}
BENCHMARK(debug_text_of_an_error_with_a_float);

// What a conversion into the top error costs: the raw backtrace and one allocation.
void escalate_an_error(benchmark::State& state) {
  // The error is built inside the loop, so its construction is part of the time.
  for (auto _ : state) benchmark::DoNotOptimize(escalate(bench::Slow{1.5, "x", 1}));
}
BENCHMARK(escalate_an_error);

void symbolise_a_backtrace(benchmark::State& state) {
  // Captured once before the loop, which leaves only the turning of addresses into text to be
  // timed.
  const Backtrace trace = Backtrace::capture();
  for (auto _ : state) benchmark::DoNotOptimize(trace.text());
}
BENCHMARK(symbolise_a_backtrace);

}  // namespace
