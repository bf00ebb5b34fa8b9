/*
 * Drives a runtime's worker from the test thread through entering, spawning, aborting and
 * shutdown, and checks the Notify and sleep waits that tasks suspend on. Tests share flags with a
 * task by reference and poll them with eventually before the next step, so that an abort or
 * shutdown meets the task in a known state. Where a task yields a value, run_task blocks until it
 * is there. Flags and Notify objects must outlive the tasks that refer to them, so the tests see
 * such tasks end before returning.
 */
#include "vey-common/src/runtime/runtime.hpp"

#include "vey-common/src/runtime/notify.hpp"

#include <gtest/gtest.h>

#include <asio/this_coro.hpp>

#include <atomic>
#include <future>
#include <latch>
#include <thread>

#include "vey-common/tests/runtime/run_task.hpp"

namespace vey_common::runtime {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testing::run_task;

// Records on which thread, and whether at all, a task frame was destroyed.
struct FrameProbe {
  std::atomic<bool> started{false};
  std::atomic<bool> destroyed{false};
  // Set when the wait ends with a cancellation exception; it stays false when the suspended frame
  // is destroyed without being resumed.
  std::atomic<bool> cancelled{false};
  // Not atomic: it is written before destroyed is set and may be read only after destroyed was
  // seen true.
  std::thread::id destroyed_on;
};

// Lives inside the coroutine frame, so its destructor runs both when an exception unwinds the body
// and when a suspended frame is destroyed.
struct DestroyMark {
  FrameProbe& probe;
  ~DestroyMark() {
    probe.destroyed_on = std::this_thread::get_id();
    probe.destroyed.store(true);
  }
};

asio::awaitable<void> wait_forever(FrameProbe& probe, Notify& never) {
  // Built before started is set, so once a test sees started, the end of the frame is sure to be
  // recorded.
  DestroyMark mark{probe};
  probe.started.store(true);
  try {
    co_await never.notified();
  } catch (...) {
    probe.cancelled.store(is_cancellation(std::current_exception()));
    // Rethrown so that the task ends by cancellation; swallowing it would turn the abort into a
    // normal return.
    throw;
  }
}

template <class Predicate>
bool eventually(Predicate done) {
  for (auto until = Clock::now() + 10s; Clock::now() < until; std::this_thread::sleep_for(1ms)) {
    if (done()) return true;
  }
  // One more check after the deadline, as the condition may have come true during the final sleep.
  return done();
}

TEST(Runtime, CurrentRuntimeIsTheEnteredOneAndTheWorkersOwn) {
  auto runtime = Runtime::start().value();
  RuntimeHandle handle = runtime.handle();
  EXPECT_FALSE(RuntimeHandle::current().has_value());
  EXPECT_FALSE(in_task());
  {
    auto outer = handle.enter();
    EXPECT_EQ(RuntimeHandle::current(), handle);
    auto other = Runtime::start().value();
    {
      // Guards nest: when this one goes, the first runtime is current again, and when the outer
      // one goes there is none.
      auto inner = other.handle().enter();
      EXPECT_EQ(RuntimeHandle::current(), other.handle());
    }
    EXPECT_EQ(RuntimeHandle::current(), handle);
  }
  EXPECT_FALSE(RuntimeHandle::current().has_value());

  // No guard is entered inside the task; the worker itself supplies the current runtime.
  auto seen = run_task(handle, []() -> asio::awaitable<std::pair<bool, bool>> {
    auto current = RuntimeHandle::current();
    co_return std::pair{current.has_value() && current->on_worker(), in_task()};
  }());
  EXPECT_EQ(seen, std::pair(true, true));
}

TEST(Runtime, AbortUnwindsAPendingTaskWithCancellation) {
  auto runtime = Runtime::start().value();
  FrameProbe probe;
  Notify never;
  AbortHandle task = runtime.handle().spawn(wait_forever(probe, never));
  ASSERT_TRUE(eventually([&] { return probe.started.load(); }));
  EXPECT_FALSE(task.is_finished());

  task.abort();
  // A repeated abort must be harmless.
  task.abort();
  ASSERT_TRUE(eventually([&] { return task.is_finished(); }));
  // Checked without polling: is_finished may turn true only once the frame is gone.
  EXPECT_TRUE(probe.destroyed.load());
  EXPECT_TRUE(probe.cancelled.load());
}

TEST(Runtime, AbortOfASleepAndOfAnEndedTask) {
  auto runtime = Runtime::start().value();
  auto handle = runtime.handle();
  std::atomic<bool> woke{false};
  AbortHandle sleeper = handle.spawn([](std::atomic<bool>& woke) -> asio::awaitable<void> {
    // An hour is far beyond the test's limits, so an end within 5 s shows that the abort cut the
    // sleep short, and the store after it must not run.
    co_await sleep_for(1h);
    woke.store(true);
  }(woke));
  AbortHandle quick = handle.spawn([]() -> asio::awaitable<void> { co_return; }());
  ASSERT_TRUE(eventually([&] { return quick.is_finished(); }));
  quick.abort();  // nothing left to abort

  auto started = Clock::now();
  sleeper.abort();
  ASSERT_TRUE(eventually([&] { return sleeper.is_finished(); }));
  EXPECT_LT(Clock::now() - started, 5s);
  EXPECT_FALSE(woke.load());
}

TEST(Runtime, ShutdownDestroysPendingTasksOnTheWorker) {
  auto runtime = Runtime::start().value();
  auto handle = runtime.handle();
  // Learns the worker's thread id from a task, to compare it with the thread that later destroys
  // the frame.
  std::thread::id worker = run_task(handle, []() -> asio::awaitable<std::thread::id> {
    co_return std::this_thread::get_id();
  }());
  FrameProbe probe;
  Notify never;
  AbortHandle task = handle.spawn(wait_forever(probe, never));
  ASSERT_TRUE(eventually([&] { return probe.started.load(); }));

  EXPECT_EQ(runtime.shutdown(5s), Runtime::Shutdown::Done);
  // These checks follow without polling, because Done means that the pending frames have already
  // been destroyed.
  EXPECT_TRUE(task.is_finished());
  EXPECT_TRUE(probe.destroyed.load());
  EXPECT_FALSE(probe.cancelled.load()) << "frames are destroyed, not resumed";
  EXPECT_EQ(probe.destroyed_on, worker);

  // After the shutdown nothing runs any more.
  FrameProbe late_probe;
  // The handle outlives the shutdown: a spawn through it gives a task that counts as finished at
  // once, and post returns false.
  AbortHandle late = handle.spawn(wait_forever(late_probe, never));
  EXPECT_TRUE(late.is_finished());
  EXPECT_FALSE(handle.post([] {}));
}

TEST(Runtime, ShutdownThatTimesOutLeavesTheWorkerAlone) {
  auto runtime = Runtime::start().value();
  auto handle = runtime.handle();
  FrameProbe probe;
  Notify never;
  AbortHandle pending = handle.spawn(wait_forever(probe, never));
  ASSERT_TRUE(eventually([&] { return probe.started.load(); }));
  std::latch release(1);
  std::atomic<bool> blocking{false};
  // A task that blocks the worker (what a task must never do) keeps it from stopping.
  handle.spawn([](std::latch& release, std::atomic<bool>& blocking) -> asio::awaitable<void> {
    blocking.store(true);
    release.wait();
    co_return;
  }(release, blocking));
  // Without this wait, the shutdown could reach the worker before it blocks and return Done.
  ASSERT_TRUE(eventually([&] { return blocking.load(); }));

  EXPECT_EQ(runtime.shutdown(50ms), Runtime::Shutdown::TimedOut);
  EXPECT_FALSE(probe.destroyed.load()) << "no frame may be destroyed while the worker is busy";

  std::thread::id test_thread = std::this_thread::get_id();
  release.count_down();
  // No second shutdown call is needed for this: the request that timed out still stands, and the
  // released worker destroys the pending frame on its own thread.
  ASSERT_TRUE(eventually([&] { return probe.destroyed.load(); }));
  EXPECT_NE(probe.destroyed_on, test_thread);
  // A shutdown that timed out may be called again, and this time it can wait to the end.
  EXPECT_EQ(runtime.shutdown(5s), Runtime::Shutdown::Done);
}

// What a worker keeps per thread (an allocator's or a crypto library's state) is released by its
// thread-exit handlers; a process that ends right after a shutdown must not find them still running.
TEST(Runtime, ShutdownThatIsDoneWaitsForTheWorkersThreadExit) {
  // Static, so that the local struct's destructor can name it and it is still there when the
  // worker exits.
  static std::atomic<bool> thread_state_released{false};
  struct ThreadState {
    ~ThreadState() {
      // Holds the thread's end open long enough that a shutdown not waiting for it returns first.
      std::this_thread::sleep_for(100ms);
      thread_state_released.store(true);
    }
  };
  auto runtime = Runtime::start().value();
  run_task(runtime.handle(), []() -> asio::awaitable<bool> {
    // Constructed when the worker passes this declaration, so its destructor belongs to the
    // worker's exit and not to the test thread's.
    thread_local ThreadState state;
    static_cast<void>(state);
    co_return true;
  }());
  ASSERT_EQ(runtime.shutdown(5s), Runtime::Shutdown::Done);
  EXPECT_TRUE(thread_state_released.load());
}

TEST(Notify, KeepsOnePermit) {
  auto runtime = Runtime::start().value();
  Notify notify;
  // Nobody is waiting yet, so the two calls merge into one permit. The first wait below takes it
  // and gives true; the second finds none and gives false after 30 ms.
  notify.notify_one();
  notify.notify_one();
  auto results = run_task(runtime.handle(), [](Notify& notify) -> asio::awaitable<std::pair<bool, bool>> {
    bool first = co_await notify.notified_until(Clock::now() + 5s);
    bool second = co_await notify.notified_until(Clock::now() + 30ms);
    co_return std::pair{first, second};
  }(notify));
  EXPECT_EQ(results, std::pair(true, false));
}

TEST(Notify, WakesATaskWaitingWhenNotifiedFromAnotherThread) {
  auto runtime = Runtime::start().value();
  Notify notify;
  std::atomic<int> wakes{0};
  AbortHandle waiter = runtime.handle().spawn([](Notify& notify, std::atomic<int>& wakes) -> asio::awaitable<void> {
    for (;;) {
      co_await notify.notified();
      wakes.fetch_add(1);
    }
  }(notify, wakes));
  for (int i = 1; i <= 3; ++i) {
    std::thread([&] { notify.notify_one(); }).join();
    // Each wake is awaited before the next notify, since calls that meet no waiter would merge
    // into one permit and the count would fall short of 3.
    ASSERT_TRUE(eventually([&] { return wakes.load() == i; }));
  }
  // The waiter loops forever, so it must be aborted and seen to end before notify and wakes go out
  // of scope.
  waiter.abort();
  ASSERT_TRUE(eventually([&] { return waiter.is_finished(); }));
}

TEST(Notify, AnAbortedWaiterPassesOnAWakeItAlreadyReceived) {
  auto runtime = Runtime::start().value();
  auto handle = runtime.handle();
  Notify notify;
  std::latch hold(1);
  std::atomic<bool> first_waiting{false};
  FrameProbe probe;
  AbortHandle first = handle.spawn(wait_forever(probe, notify));
  // Posted behind the spawn, and the test relies on that order: when this runs, the waiter has had
  // its turn and stands in notified().
  ASSERT_TRUE(handle.post([&] { first_waiting.store(true); }));
  ASSERT_TRUE(eventually([&] { return first_waiting.load(); }));
  // With the worker held, the wake and the abort both reach the waiter before it resumes.
  ASSERT_TRUE(handle.post([&] { hold.wait(); }));
  notify.notify_one();
  first.abort();
  hold.count_down();
  ASSERT_TRUE(eventually([&] { return first.is_finished(); }));
  EXPECT_TRUE(probe.cancelled.load());

  // The only wake was given to the aborted waiter. Unless it is handed on, this new waiter runs
  // into its 100 ms limit and gets false.
  bool passed_on = run_task(handle, [](Notify& notify) -> asio::awaitable<bool> {
    co_return co_await notify.notified_until(Clock::now() + 100ms);
  }(notify));
  EXPECT_TRUE(passed_on);
}

TEST(Timers, SleepLastsAtLeastItsDuration) {
  auto runtime = Runtime::start().value();
  auto elapsed = run_task(runtime.handle(), []() -> asio::awaitable<Clock::duration> {
    auto start = Clock::now();
    co_await sleep_for(30ms);
    auto middle = Clock::now();
    // Counted from middle, which is read after the first sleep has ended, so a late first wake
    // cannot shorten the second: at least 30 + 20 = 50 ms in all.
    co_await sleep_until(middle + 20ms);
    co_return Clock::now() - start;
  }());
  EXPECT_GE(elapsed, 50ms);
}

}  // namespace
}  // namespace vey_common::runtime
