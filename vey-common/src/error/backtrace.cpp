#include "vey-common/src/error/backtrace.hpp"

#include <cxxabi.h>
#include <unwind.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <algorithm>

#include <fmt/format.h>

// The few entry points of GCC's libbacktrace (libgcc-12-dev ships the archive; its header sits in
// GCC's private include folder, which clang cannot use, so they are declared here).
extern "C" {
struct backtrace_state;
using backtrace_error_callback = void (*)(void* data, const char* message, int error_number);
using backtrace_full_callback = int (*)(void* data, std::uintptr_t pc, const char* file, int line,
                                        const char* function);
using backtrace_syminfo_callback = void (*)(void* data, std::uintptr_t pc, const char* symbol,
                                            std::uintptr_t value, std::uintptr_t size);
backtrace_state* backtrace_create_state(const char* file, int threaded, backtrace_error_callback on_error,
                                        void* data);
int backtrace_pcinfo(backtrace_state* state, std::uintptr_t pc, backtrace_full_callback on_frame,
                     backtrace_error_callback on_error, void* data);
int backtrace_syminfo(backtrace_state* state, std::uintptr_t pc, backtrace_syminfo_callback on_symbol,
                      backtrace_error_callback on_error, void* data);
}

namespace vey_common::error {
namespace {

void ignore_error(void*, const char*, int) {}

backtrace_state* symbols() {
  // Created once; debug information is read lazily on the first lookup.
  static backtrace_state* const state = backtrace_create_state(nullptr, 1, ignore_error, nullptr);
  return state;
}

std::string demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

struct Entry {
  std::string function;
  std::string file;
  int line = 0;
};

int on_frame(void* data, std::uintptr_t, const char* file, int line, const char* function) {
  auto& entries = *static_cast<std::vector<Entry>*>(data);
  if (function == nullptr && file == nullptr) return 0;
  entries.push_back(Entry{function != nullptr ? demangled(function) : std::string(), file != nullptr ? file : "", line});
  return 0;
}

void on_symbol(void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
  if (symbol != nullptr) *static_cast<std::string*>(data) = demangled(symbol);
}

}  // namespace

namespace {

struct Unwinding {
  std::vector<std::uintptr_t>& frames;
  std::size_t skip;
};

_Unwind_Reason_Code on_unwind(_Unwind_Context* context, void* data) {
  auto& unwinding = *static_cast<Unwinding*>(data);
  const std::uintptr_t pc = _Unwind_GetIP(context);
  if (pc == 0) return _URC_END_OF_STACK;
  if (unwinding.skip > 0) {
    --unwinding.skip;
    return _URC_NO_REASON;
  }
  if (unwinding.frames.size() == Backtrace::kMaxFrames) return _URC_END_OF_STACK;
  unwinding.frames.push_back(pc);
  return _URC_NO_REASON;
}

}  // namespace

// The unwinder is called directly rather than through glibc's backtrace(), which sanitizers
// intercept with a frame of their own.
[[gnu::noinline]] Backtrace Backtrace::capture(std::size_t skip) {
  Backtrace trace;
  trace.frames_.reserve(32);
  Unwinding unwinding{trace.frames_, 1 + skip};  // this function's own frame, then the caller's wish
  _Unwind_Backtrace(on_unwind, &unwinding);
  return trace;
}

std::string Backtrace::text() const {
  std::string out;
  backtrace_state* state = symbols();
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    // A return address points after the call; the call itself is one byte earlier.
    const std::uintptr_t pc = frames_[i] - 1;
    entries.clear();
    std::string symbol;
    if (state != nullptr) {
      backtrace_pcinfo(state, pc, on_frame, ignore_error, &entries);
      backtrace_syminfo(state, pc, on_symbol, ignore_error, &symbol);
    }
    // Debug information names functions briefly ("TestBody"); the symbol table has the full name
    // of the outermost one, which is the function that owns the frame (the others were inlined).
    if (!symbol.empty()) {
      if (entries.empty()) entries.push_back(Entry{});
      entries.back().function = symbol;
    }
    if (entries.empty()) {
      fmt::format_to(std::back_inserter(out), "{:>4}: {:#x}\n", i, frames_[i]);
      continue;
    }
    for (const Entry& entry : entries) {
      fmt::format_to(std::back_inserter(out), "{:>4}: {}\n", i, entry.function.empty() ? "<unknown>" : entry.function);
      if (!entry.file.empty()) fmt::format_to(std::back_inserter(out), "             at {}:{}\n", entry.file, entry.line);
    }
  }
  return out;
}

}  // namespace vey_common::error
