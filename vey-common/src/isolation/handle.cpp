#include "vey-common/src/isolation/handle.hpp"

#include "vey-common/src/thread/identity.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vey_common::isolation {
namespace {

// Set by the thread once its body returned: the join waits for it with a deadline, since a join
// itself cannot give up.
struct Returned {
  std::mutex mutex;
  std::condition_variable cv;
  bool returned = false;
};

struct ProcessThread {
  std::thread thread;
  std::function<void()> stop;
  std::shared_ptr<Returned> returned;
};

// The process threads not joined yet, in the order they started.
struct ProcessThreads {
  std::mutex mutex;
  std::vector<ProcessThread> running;
};
// Never destroyed: a thread may be started while statics are torn down, and an unjoined
// `std::thread` would end the process from the destructor.
ProcessThreads& process_threads_state() {
  static auto* state = new ProcessThreads();
  return *state;
}

}  // namespace

std::expected<void, SpawnError> spawn_for_process(std::string name, std::function<void()> body,
                                                  std::function<void()> stop) {
  ProcessThreads& threads = process_threads_state();
  try {
    std::lock_guard lock(threads.mutex);
    threads.running.reserve(threads.running.size() + 1);  // the push below cannot throw then
    auto returned = std::make_shared<Returned>();
    std::thread started = thread::start_named(name, [body = std::move(body), returned]() mutable {
      static_cast<void>(isolate([&] { body(); }));
      {
        std::lock_guard lock(returned->mutex);
        returned->returned = true;
      }
      returned->cv.notify_all();
    });
    threads.running.push_back(ProcessThread{std::move(started), std::move(stop), std::move(returned)});
  } catch (const std::system_error& e) {
    return std::unexpected(SpawnError{std::move(name), refused::Os{error::IoFailure::of(e.code())}});
  }
  return {};
}

std::size_t join_process_threads(std::chrono::steady_clock::time_point deadline) {
  ProcessThreads& threads = process_threads_state();
  std::vector<ProcessThread> running;
  {
    std::lock_guard lock(threads.mutex);
    running = std::exchange(threads.running, {});
  }
  // Outside the lock: a stopping thread's last work may start another (which a later call joins).
  std::size_t left = 0;
  for (auto it = running.rbegin(); it != running.rend(); ++it) {
    if (it->stop) it->stop();
    Returned& returned = *it->returned;
    if (wait_until(returned.cv, returned.mutex, returned.returned, deadline, [](bool r) { return r; })) {
      it->thread.join();
    } else {
      // FIXME: a thread stuck in its body (a pool job that never ends) is left running; the
      // process ends around it, as it did before threads were joined.
      it->thread.detach();
      ++left;
    }
  }
  return left;
}

}  // namespace vey_common::isolation
