// A call stack captured cheaply as raw return addresses and symbolised only when its text is asked
// for (file names, lines and function names come from the program's own debug information).
//
//     Backtrace trace = Backtrace::capture();   // at the raise point: a few microseconds, no symbols
//     …
//     write_report(trace.text());                // later, off the hot path
//
// Capturing allocates one array for the frames; it takes no lock that symbolising holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vey_common::error {

class Backtrace {
 public:
  // The deepest stack that is kept; deeper frames (the outermost ones) are dropped.
  static constexpr std::size_t kMaxFrames = 128;

  Backtrace() = default;

  // The calling thread's stack, innermost frame first, starting at the caller of `capture`;
  // `skip` drops that many further frames (for example those of a conversion helper).
  [[nodiscard]] static Backtrace capture(std::size_t skip = 0);

  // The return addresses, innermost first.
  [[nodiscard]] std::span<const std::uintptr_t> frames() const { return frames_; }

  // One entry per frame (inlined calls get entries of their own), innermost first:
  //    3: vey_common::run::start()
  //              at /path/to/run.cpp:120
  // A frame without debug information shows its symbol, or its address.
  [[nodiscard]] std::string text() const;

 private:
  std::vector<std::uintptr_t> frames_;
};

}  // namespace vey_common::error
