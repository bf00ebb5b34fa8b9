// Stand-in process for the termination-signal and command-line refusal tests.
//
//   signal_helper wait              registers both signals, prints "ready", waits for a line on
//                                   standard input, awaits the end and prints its name, then waits
//                                   for another line (signals sent meanwhile must not end it)
//   signal_helper missing <usage>   refuses with Missing and exits with the returned code
//   signal_helper unparsable <argument> <usage>
#include "vey-common/src/command_line/command_line.hpp"
#include "vey-common/src/runtime/runtime.hpp"
#include "vey-common/src/signal/signal.hpp"

#include <unistd.h>

#include <cerrno>
#include <future>
#include <iostream>
#include <string>
#include <string_view>

namespace {

using vey_common::command_line::Usage;
namespace runtime = vey_common::runtime;
namespace signal = vey_common::signal;

// A line of standard input; reads interrupted by the recorded signals are retried (the signal
// facility installs its handler without SA_RESTART, so iostreams would see an error).
std::string read_line() {
  std::string line;
  char c;
  for (;;) {
    ssize_t n = ::read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') return line;
    line.push_back(c);
  }
}

int wait_for_end() {
  auto rt = runtime::Runtime::start();
  if (!rt) return 10;
  auto end = signal::termination(rt->handle());
  if (!end) return 11;
  std::cout << "ready" << std::endl;
  read_line();

  std::promise<signal::Signal> arrived;
  auto future = arrived.get_future();
  rt->handle().spawn([](signal::Termination& end, std::promise<signal::Signal>& arrived) -> asio::awaitable<void> {
    arrived.set_value(co_await end.wait());
  }(*end, arrived));
  std::cout << signal::name(future.get()) << std::endl;

  read_line();
  std::cout << "still here" << std::endl;
  rt->shutdown(std::chrono::seconds(5));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "wait") return wait_for_end();
  if (mode == "missing" && argc == 3) return Usage{Usage::Missing{}}.refuse(argv[2]);
  if (mode == "unparsable" && argc == 4) return Usage{Usage::Unparsable{argv[2]}}.refuse(argv[3]);
  return 100;
}
