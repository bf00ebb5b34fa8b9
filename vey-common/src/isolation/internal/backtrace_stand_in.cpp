/*
 * Takes the calling thread's stack through execinfo, at most 128 frames, and prints one numbered
 * line per frame on request.
 */
#include "vey-common/src/isolation/internal/backtrace_stand_in.hpp"

#include <execinfo.h>

#include <cstdlib>
#include <string>

namespace vey_common::isolation::internal {
namespace {
constexpr int MAX_FRAMES = 128;
}

Backtrace Backtrace::capture() {
  Backtrace trace;
  trace.frames.resize(MAX_FRAMES);
  const int taken = ::backtrace(trace.frames.data(), MAX_FRAMES);
  // Cutting the vector to the frames taken keeps text() from printing unused null entries.
  trace.frames.resize(static_cast<std::size_t>(taken > 0 ? taken : 0));
  return trace;
}

std::string Backtrace::text() const {
  std::string out;
  char** symbols = ::backtrace_symbols(frames.data(), static_cast<int>(frames.size()));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    out += std::to_string(i);
    out += ": ";
    // The lookup gives null when it cannot allocate; frame 0 then reads "0: ?".
    out += symbols != nullptr ? symbols[i] : "?";
    out += '\n';
  }
  std::free(symbols);  // NOLINT: backtrace_symbols hands over one malloc'ed block
  return out;
}

}  // namespace vey_common::isolation::internal
