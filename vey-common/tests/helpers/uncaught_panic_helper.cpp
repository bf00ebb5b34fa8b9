// Ends the process the way its first argument asks, for the uncaught-panic tests. The uncaught
// reporter prints the capture it is given on standard output ("uncaught|location|thread|message|
// sequence"), and a local object prints "unwound" if anything unwinds past it.
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "vey-common/src/isolation/isolate.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/isolation/panic_hook.hpp"
#include "vey-common/src/thread/identity.hpp"

namespace {

using namespace vey_common;

void say(const std::string& line) {
  const std::string out = line + "\n";
  [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, out.data(), out.size());
}

void print_uncaught(isolation::PanicCapture capture) noexcept {
  say("uncaught|" + capture.location + "|" + capture.thread + "|" + capture.message + "|" +
      std::to_string(capture.sequence));
}

struct SaysWhenUnwound {
  ~SaysWhenUnwound() { say("unwound"); }
};

void cannot_unwind() noexcept { isolation::panic("inside noexcept"); }

}  // namespace

int main(int argc, char** argv) {
  thread::set_this_thread_name("main");  // as the run's start does
  isolation::install_terminate_handler();
  isolation::set_reporters(nullptr, &print_uncaught);
  const std::string_view mode = argc > 1 ? argv[1] : "";
  SaysWhenUnwound witness;

  if (mode == "no-boundary") {
    isolation::panic("no boundary here");
  } else if (mode == "thread") {
    std::thread([] {
      thread::set_this_thread_name("doomed worker");
      isolation::panic("worker without a boundary");
    }).join();
  } else if (mode == "noexcept") {
    static_cast<void>(isolation::isolate([] { cannot_unwind(); }));
  } else if (mode == "foreign") {
    throw std::runtime_error("nobody catches this");
  } else if (mode == "caught") {
    auto done = isolation::isolate([] { isolation::panic("a boundary catches this"); });
    say("caught|" + done.error().message);
    return 0;
  }
  say("unknown mode");
  return 3;
}
