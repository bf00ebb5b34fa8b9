#include "bench/support/scratch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vey_bench {
namespace {

// What the watcher reads from its pipe: a signal's number, or this at the program's normal end.
constexpr unsigned char kProgramEnds = 0;

// Written by the handlers, read by the watcher; set once, before the handlers are installed.
int wake_fd = -1;

void on_signal(int signal) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal);
  // Nothing to do when the pipe is full: a wake-up is already on its way.
  [[maybe_unused]] const ssize_t written = ::write(wake_fd, &byte, 1);
  errno = saved;
}

class Scratch {
 public:
  Scratch() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      std::perror("bench scratch: pipe");
      std::abort();
    }
    read_fd_ = fds[0];
    wake_fd = fds[1];
    watcher_ = std::thread([this] { watch(); });
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT}) ::sigaction(signal, &action, nullptr);
  }

  // The program's normal end: the watcher is told to end and joined, then the paths go.
  ~Scratch() {
    const unsigned char end = kProgramEnds;
    while (::write(wake_fd, &end, 1) < 0 && errno == EINTR) {
    }
    watcher_.join();
    remove_all();
  }

  void add(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    paths_.push_back(path);
  }

 private:
  void watch() {
    unsigned char byte = 0;
    for (;;) {
      const ssize_t n = ::read(read_fd_, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n != 1 || byte == kProgramEnds) return;
      remove_all();
      // The signal's own course: the program ends as killed by it, which is what its starter asked.
      const int signal = byte;
      struct sigaction default_action {};
      default_action.sa_handler = SIG_DFL;
      sigemptyset(&default_action.sa_mask);
      ::sigaction(signal, &default_action, nullptr);
      sigset_t only;
      sigemptyset(&only);
      sigaddset(&only, signal);
      ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
      ::raise(signal);
      return;
    }
  }

  void remove_all() {
    std::lock_guard lock(mutex_);
    for (const auto& path : paths_) {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    paths_.clear();
  }

  int read_fd_ = -1;
  std::thread watcher_;
  std::mutex mutex_;
  std::vector<std::filesystem::path> paths_;
};

}  // namespace

void remove_at_end(const std::filesystem::path& path) {
  static Scratch scratch;
  scratch.add(path);
}

}  // namespace vey_bench
