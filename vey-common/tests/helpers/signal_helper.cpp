// Stand-in process for the termination-signal and command-line refusal tests.
//
//   signal_helper wait              registers both signals, prints "ready", then answers lines on
//                                   standard input until "exit":
//                                     "seen <n>"  once <n> signals in all reached the process's
//                                                 signal facility, prints "seen <n>"; then stops
//                                                 watching, so later signals meet the end alone
//                                     "go"        awaits the end: prints "waiting" once the wait has
//                                                 begun, then the end's name
//                                     "exit"      prints "still here" and exits 0 (signals sent
//                                                 meanwhile must not end it)
//   signal_helper missing <usage>   refuses with Missing and exits with the returned code
//   signal_helper unparsable <argument> <usage>
#include "vey-common/src/command_line/command_line.hpp"
#include "vey-common/src/runtime/runtime.hpp"
#include "vey-common/src/signal/signal.hpp"

#include <unistd.h>

#include <asio/redirect_error.hpp>
#include <asio/signal_set.hpp>
#include <asio/use_awaitable.hpp>

#include <csignal>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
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

// A second registration of both signals: the facility hands each delivery to every registration in
// one pass on the worker, so once this one has counted a signal, the end has recorded it too.
class Watch {
 public:
  explicit Watch(const runtime::RuntimeHandle& runtime) {
    auto entered = runtime.enter();
    set_ = std::make_shared<asio::signal_set>(runtime.executor(), SIGTERM, SIGINT);
    runtime.spawn([](std::shared_ptr<asio::signal_set> set, Watch& watch) -> asio::awaitable<void> {
      for (;;) {
        std::error_code stopped;
        co_await set->async_wait(asio::redirect_error(asio::use_awaitable, stopped));
        if (stopped) co_return;  // `stop` ran: the watch may be gone already
        std::lock_guard lock(watch.mutex_);
        ++watch.seen_;
        watch.changed_.notify_all();
      }
    }(set_, *this));
  }

  void wait_for(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return seen_ >= count; });
  }

  // Releases the registration on the worker, so that only the end holds the signals afterwards.
  void stop(const runtime::RuntimeHandle& runtime) {
    std::promise<void> stopped;
    runtime.post([&] {
      std::error_code ignored;
      set_->clear(ignored);
      set_->cancel();
      stopped.set_value();
    });
    stopped.get_future().wait();
  }

 private:
  std::shared_ptr<asio::signal_set> set_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int seen_ = 0;
};

int wait_for_end() {
  auto rt = runtime::Runtime::start();
  if (!rt) return 10;
  auto end = signal::termination(rt->handle());
  if (!end) return 11;
  auto watch = std::make_unique<Watch>(rt->handle());
  std::cout << "ready" << std::endl;

  for (;;) {
    const std::string line = read_line();
    if (line.starts_with("seen ")) {
      if (!watch) return 12;
      watch->wait_for(std::stoi(line.substr(5)));
      watch->stop(rt->handle());
      watch.reset();
      std::cout << line << std::endl;
    } else if (line == "go") {
      if (watch) {
        watch->stop(rt->handle());
        watch.reset();
      }
      std::promise<signal::Signal> arrived;
      auto future = arrived.get_future();
      rt->handle().spawn([](signal::Termination& end, std::promise<signal::Signal>& arrived) -> asio::awaitable<void> {
        // The worker runs this up to the wait's first suspension before it reads a signal.
        std::cout << "waiting" << std::endl;
        arrived.set_value(co_await end.wait());
      }(*end, arrived));
      std::cout << signal::name(future.get()) << std::endl;
    } else if (line == "exit") {
      std::cout << "still here" << std::endl;
      break;
    } else {
      return 13;
    }
  }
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
