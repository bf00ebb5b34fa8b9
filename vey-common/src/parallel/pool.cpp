#include "vey-common/src/parallel/pool.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "vey-common/src/error/try.hpp"
#include "vey-common/src/parallel/cores.hpp"

namespace vey_common::parallel {

struct Pool::Job {
  std::size_t count;
  std::size_t chunk;
  void (*call)(void*, std::size_t, std::size_t);
  void* context;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable finished_cv;
  // Items done or skipped. Counted without the lock, so that finishing a chunk costs one atomic
  // add; the chunk that finishes the job takes the lock to wake the caller.
  std::atomic<std::size_t> finished{0};
  std::exception_ptr error;  // under `mutex`
};

namespace {
std::mutex global_mutex;
std::atomic<Pool*> global_pool{nullptr};

// How long a thread that runs out of work watches for more before it sleeps. Waking a sleeping
// thread costs tens of microseconds (more on a virtual processor that has halted), which is a good
// part of a job of a few milliseconds shared by many threads; a job that follows another, or the
// last chunks of one, mostly come within this.
constexpr std::chrono::microseconds kWatch{50};

// Spins until `ready()` or kWatch has passed; true when ready.
template <class Ready>
bool watch(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kWatch;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (std::chrono::steady_clock::now() >= until) return ready();
  }
}
}  // namespace

void Pool::work_on(Job& job) {
  for (;;) {
    std::size_t begin = job.next.fetch_add(job.chunk);
    if (begin >= job.count) return;
    std::size_t end = std::min(job.count, begin + job.chunk);
    if (!job.failed.load(std::memory_order_relaxed)) {
      try {
        job.call(job.context, begin, end);
      } catch (...) {
        // Carried to the caller, whose own boundary handles it.
        std::lock_guard lock(job.mutex);
        if (!job.error) job.error = std::current_exception();
        job.failed.store(true);
      }
    }
    if (job.finished.fetch_add(end - begin) + (end - begin) == job.count) {
      // Under the lock: the caller checks the count under it too, so it is either still to check
      // (and sees the last add) or already waiting (and is woken).
      std::lock_guard lock(job.mutex);
      job.finished_cv.notify_all();
    }
  }
}

void Pool::worker_loop() {
  {
    std::lock_guard lock(mutex_);
    ++started_;
  }
  started_cv_.notify_all();
  std::uint64_t seen = 0;  // jobs posted when this worker last took one
  for (;;) {
    // Mostly the job is gone by the time this thread is done with its chunks; the wait below
    // takes whatever was posted meanwhile.
    (void)watch([&] { return posted_.load(std::memory_order_relaxed) != seen; });
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] {
        while (!jobs_.empty() && jobs_.front()->next.load() >= jobs_.front()->count) jobs_.pop_front();
        return !jobs_.empty() || stopping_;
      });
      if (stopping_) return;
      job = jobs_.front();
      seen = posted_.load(std::memory_order_relaxed);
    }
    work_on(*job);
  }
}

void Pool::run(std::size_t count, void (*call)(void*, std::size_t, std::size_t), void* context) {
  if (count == 0) return;
  auto job = std::make_shared<Job>();
  job->count = count;
  // Many chunks a thread: the threads that take the last ones then keep the others waiting for a
  // small part of the whole. A chunk costs one atomic add to take and one to finish.
  job->chunk = std::max<std::size_t>(1, count / ((threads_ + 1) * 32));
  job->call = call;
  job->context = context;
  if (count > job->chunk && threads_ > 0) {
    bool posted = false;
    {
      std::lock_guard lock(mutex_);
      // A stopped pool's workers are gone or going: the job would only wait in the queue.
      if (!stopping_) {
        jobs_.push_back(job);
        posted_.fetch_add(1, std::memory_order_relaxed);
        posted = true;
      }
    }
    if (posted) wake_.notify_all();
  }
  work_on(*job);
  // The last chunks are usually in hand by now and end soon: a sleep would add a wake-up to them.
  (void)watch([&] { return job->finished.load(std::memory_order_relaxed) == job->count; });
  std::exception_ptr error;
  {
    std::unique_lock lock(job->mutex);
    job->finished_cv.wait(lock, [&] { return job->finished.load() == job->count; });
    // Taken out of the job: a worker may drop the job's last reference later, and the panic (with
    // whatever its payload owns) must be destroyed by the caller that handles it, not by a worker.
    error = std::exchange(job->error, nullptr);
  }
  if (error) std::rethrow_exception(std::move(error));
}

std::expected<Pool*, Pool::Refusal> Pool::make(Builder builder) {
  std::size_t threads = builder.threads != 0 ? builder.threads : cores();
  // Workers refer to the pool for the rest of the process: it is never destroyed.
  auto* pool = new Pool(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    if (!builder.spawn(i, [pool] { pool->worker_loop(); }, [pool] { pool->stop(); })) {
      return std::unexpected(Refusal::SpawnFailed);
    }
  }
  std::unique_lock lock(pool->mutex_);
  pool->started_cv_.wait(lock, [&] { return pool->started_ == threads; });
  return pool;
}

std::expected<void, Pool::Refusal> Pool::build_global(Builder builder) {
  std::lock_guard lock(global_mutex);
  if (global_pool.load() != nullptr) return std::unexpected(Refusal::GlobalExists);
  global_pool.store(VEY_TRY(make(std::move(builder))));
  return {};
}

Pool* Pool::global() { return global_pool.load(); }

void Pool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
}

}  // namespace vey_common::parallel
