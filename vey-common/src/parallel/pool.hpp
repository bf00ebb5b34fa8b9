// The data-parallel thread pool: a fixed set of workers that share out the items of a
// `parallel_for` with the calling thread.
//
//     Pool::Builder builder{.threads = 0, .spawn = start_worker};   // 0: one per core it may run on
//     auto pool = Pool::make(std::move(builder));                   // or Pool::build_global(…)
//     pool->parallel_for(missiles.size(), [&](std::size_t i) { catch_up(missiles[i]); });
//
// Workers are started by the builder's `spawn` operation, once per worker, with the worker's
// index, its main loop (which returns only once stopped) and the pool's stop; the pool waits until
// every worker has started. Whoever spawns the workers owns them: it calls the stop at its end and
// then joins them. A stopped pool still runs `parallel_for`, on the calling thread alone.
// An exception (a panic) thrown by an item is carried to the caller of `parallel_for` and thrown
// there once every item that was started has finished; the remaining items are skipped.
// A thread that runs out of work spins for a few tens of microseconds before it sleeps, so that the
// jobs of a burst, and the end of each, pay no wake-ups; an idle pool costs nothing after that.
//
// Rules: `body` must be safe to call concurrently for different indices; never call
// `parallel_for` from inside one of its own items.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

namespace vey_common::parallel {

class Pool {
 public:
  // Starts worker `index` running `main_loop`, which returns once `stop` was called; false when the
  // thread could not be started.
  using Spawn =
      std::function<bool(std::size_t index, std::function<void()> main_loop, std::function<void()> stop)>;

  struct Builder {
    std::size_t threads = 0;  // 0: the cores this process may run on (cores.hpp)
    Spawn spawn;
  };

  enum class Refusal {
    GlobalExists,  // a global pool was already registered
    SpawnFailed,   // the spawn operation failed for a worker
  };

  // A pool of its own (not the global one). The pool itself is never destroyed: a worker may
  // still hold it after its owner is gone.
  [[nodiscard]] static std::expected<Pool*, Refusal> make(Builder builder);
  // Builds and registers the process's global pool; refused when one exists.
  [[nodiscard]] static std::expected<void, Refusal> build_global(Builder builder);
  // The global pool, or none before it was built.
  [[nodiscard]] static Pool* global();

  [[nodiscard]] std::size_t threads() const { return threads_; }

  // Makes every worker return once it is done with the job in hand; jobs posted later are run by
  // their callers alone. Never waits.
  void stop();

  template <class Body>
  void parallel_for(std::size_t count, Body&& body) {
    // A chunk's items are called in one loop here, where `body` can be inlined, rather than one
    // indirect call per item.
    run(count,
        [](void* context, std::size_t begin, std::size_t end) {
          auto& call = *static_cast<std::remove_reference_t<Body>*>(context);
          for (std::size_t i = begin; i < end; ++i) call(i);
        },
        &body);
  }

 private:
  struct Job;
  explicit Pool(std::size_t threads) : threads_(threads) {}
  void run(std::size_t count, void (*call)(void*, std::size_t, std::size_t), void* context);
  void worker_loop();
  static void work_on(Job& job);

  const std::size_t threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> jobs_;
  // Jobs ever posted; written under `mutex_`, read without it by workers that watch for a job.
  std::atomic<std::uint64_t> posted_{0};
  bool stopping_ = false;  // under `mutex_`
  std::size_t started_ = 0;
  std::condition_variable started_cv_;
};

}  // namespace vey_common::parallel
