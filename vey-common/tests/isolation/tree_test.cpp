/*
 * Runs supervision trees through their whole life against a real runtime. A build function gets
 * the root node, may start threads or tasks under it, and returns the tree's value or an error; a
 * Handle then gives the end of one thread or task. Ending goes through `finish`, a drop, a failed
 * build or a runtime shutdown, and what outstays its grace is read back from the stuck record that
 * the fixture shares with the trees. Waiting is done by polling, latches and flags, so that a test
 * acts at a known point of the other thread.
 */
#include "vey-common/src/isolation/tree.hpp"

#include "recording_reporter.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/runtime/notify.hpp"
#include "vey-common/tests/isolation/thread_exit.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <thread>

namespace vey_common::isolation::tree {
namespace {

using namespace std::chrono_literals;
using record::Clock;
using record::StuckPath;
using record::StuckRecord;

// Polls `done` about every millisecond for up to 10 s, so a passing test waits little longer than
// the condition takes. `done` may run many times, so a predicate that consumes something has to
// keep what it got.
template <class Predicate>
bool eventually(Predicate done) {
  for (auto until = Clock::now() + 10s; Clock::now() < until; std::this_thread::sleep_for(1ms)) {
    if (done()) return true;
  }
  // One more look after the deadline: a condition that came true during the last sleep still
  // counts.
  return done();
}

// Blocks the test thread until the handle's end is published.
template <class T, class E>
std::expected<T, E> join(Handle<T, E>& handle) {
  // The predicate stores what `try_take` returned, because an end can be taken once: a second call
  // made after a successful poll would find nothing.
  std::optional<std::expected<T, E>> end;
  EXPECT_TRUE(eventually([&] { return (end = handle.try_take()).has_value(); }));
  return std::move(*end);
}

// Counts its destructions, so a test can see whether a tree's value was destroyed.
struct Value {
  // Shared, so that a test can copy the pointer and still read the count after the value has been
  // moved into a tree and destroyed there.
  std::shared_ptr<std::atomic<int>> destroyed = std::make_shared<std::atomic<int>>(0);
  Value() = default;
  // Hands `live` over and leaves false behind, so a value that went through several moves adds one
  // to the count, when the last holder is destroyed. The pointer is copied and not moved, so both
  // objects still refer to the same counter.
  Value(Value&& other) noexcept : destroyed(other.destroyed), live(std::exchange(other.live, false)) {}
  ~Value() {
    if (live) destroyed->fetch_add(1);
  }
  bool live = true;
};

// The members are built before the base's SetUp installs the reporter, and destroyed in reverse
// order after the test body: the runtime goes first, then the record, then the counter. Trees are
// locals of the test bodies, so they are gone before any of these.
class Trees : public testing::ReportedPanics {
 protected:
  std::shared_ptr<std::atomic<int>> notices = std::make_shared<std::atomic<int>>(0);
  // The callback holds its own reference to the counter and adds one for each notice, so tests can
  // tell one notice from two.
  StuckRecord record = StuckRecord::make([n = notices] { n->fetch_add(1); }, 1s).value();
  std::shared_ptr<record::Recorded> recorded = record.recorded();
  runtime::Runtime runtime = runtime::Runtime::start().value();
};

using NoError = std::expected<Value, int>;

// Two threads with the same name show how paths are kept apart: the first is "inner-app/assets-0",
// the second "inner-app/assets-0#2". The `#2` is in the path of the node.
TEST_F(Trees, ThreadsEndWithTheirValueOrTheirPanic) {
  auto tree = SpawnTree<Value>::make(recorded, "inner-app", [](SpawnTreeNode) -> NoError { return Value{}; }).value();
  std::latch hold(1);
  auto fine = tree.root().spawn_thread("assets-0", [&](ThreadSpawnTreeNode& node) {
    hold.wait();
    return std::string(node.segment()) + " in " + node.path();
  }).value();
  auto failing = tree.root().spawn_thread("assets-0", [](ThreadSpawnTreeNode&) -> int { panic("asset worker failed"); }).value();

  // Until here the first thread stands at the latch, so both threads of that name have been
  // started before the first can end.
  hold.count_down();
  EXPECT_EQ(join(fine), "assets-0 in inner-app/assets-0");
  auto end = join(failing);
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error().message, "asset worker failed");
  EXPECT_TRUE(end.error().capture.has_value()) << "the worker's own capture";
  EXPECT_EQ(failing.node()->path, "inner-app/assets-0#2");
  EXPECT_FALSE(failing.try_take().has_value()) << "an end is taken once";

  auto value = std::move(tree).finish(2s);
  ASSERT_TRUE(value.has_value());
}

// A finished tree has joined its threads: each has run its very last code, after its body and its
// thread_local objects, by the time `finish` returns.
TEST_F(Trees, AFinishedTreeHasNoThreadLeft) {
  // The build function starts nothing here; the threads are added through the root afterwards and
  // belong to the tree just the same.
  auto tree = SpawnTree<Value>::make(recorded, "workers", [](SpawnTreeNode) -> NoError { return Value{}; }).value();
  std::vector<testing::ExitMark> exited;
  std::vector<Handle<void, Panicked>> handles;
  for (int i = 0; i < 3; ++i) {
    exited.push_back(std::make_shared<std::atomic<bool>>(false));
    handles.push_back(tree.root()
                          .spawn_thread("worker", [mark = exited.back()](ThreadSpawnTreeNode&) {
                            testing::mark_when_this_thread_exits(mark);
                          })
                          .value());
  }
  ASSERT_TRUE(std::move(tree).finish(5s).has_value());
  // Nothing joined the handles, and each mark is set some 50 ms after its thread's body. A
  // `finish` that waited for the published ends alone would therefore find marks still false.
  for (std::size_t i = 0; i < exited.size(); ++i) EXPECT_TRUE(exited[i]->load()) << "worker " << i;
}

TEST_F(Trees, AThreadIgnoringItsStopIsStuckAndTheValueLivesOn) {
  // The stuck thread outlives the test body, so what it waits on must outlive it too.
  auto release = std::make_shared<std::latch>(1);
  // The build function can return nothing but the tree's value, so the thread's handle leaves it
  // through this optional.
  std::optional<Handle<void, Panicked>> build;
  auto tree = SpawnTree<Value>::make(recorded, "pipeline", [&](SpawnTreeNode root) -> NoError {
    auto handle = root.spawn_thread("build", [release](ThreadSpawnTreeNode&) { release->wait(); });
    if (!handle) return std::unexpected(1);
    build.emplace(std::move(*handle));
    return Value{};
  }).value();
  // Taken before `finish` consumes the tree, since the value cannot be reached through it
  // afterwards.
  auto destroyed = tree.value().destroyed;

  auto started = Clock::now();
  auto finished = std::move(tree).finish(50ms);
  // The thread ignores its stop, so `finish` has to use up the whole 50 ms grace before it gives
  // up. The same 50 ms then appears beside the path in the error and in the record.
  EXPECT_GE(Clock::now() - started, 50ms);
  ASSERT_FALSE(finished.has_value());
  EXPECT_EQ(finished.error().paths, (std::vector<StuckPath>{{"pipeline/build", 50ms}}));
  EXPECT_EQ(destroyed->load(), 0) << "the value is never destroyed under a stuck thread";

  // The notice is not tied to the return of `finish`, so it is waited for. Taking the record
  // afterwards empties it, which is why the second `take` gives nothing.
  ASSERT_TRUE(eventually([&] { return notices->load() == 1; }));
  EXPECT_EQ(record.take(), (record::Stuck{{{"pipeline/build", 50ms}}}));
  EXPECT_EQ(record.take(), std::nullopt);
  // Not a synchronisation: a window longer than the sweeper's spacing, in which a second notice for
  // the same stuck path would show.
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(notices->load(), 1);
  release->count_down();
  EXPECT_TRUE(join(*build).has_value()) << "a stuck thread that lets go still ends with its value";
}

TEST_F(Trees, FinishDroppingDestroysTheValueWhenEverythingEnded) {
  // Once moved into the tree, this local no longer counts its own destruction, so the 1 expected
  // below comes from the tree's value alone.
  Value probe;
  auto destroyed = probe.destroyed;
  {
    auto tree = SpawnTree<Value>::make(recorded, "transport", [&](SpawnTreeNode root) -> NoError {
      auto handle = root.spawn_thread("quick", [](ThreadSpawnTreeNode& node) { node.sleep(10s); });
      if (!handle) return std::unexpected(1);
      return std::move(probe);
    }).value();
    // The drop finishes with the drop grace; the sleeping thread wakes at once on the stop.
  }
  EXPECT_EQ(destroyed->load(), 1);
  // An empty record shows that the drop found nothing stuck: the thread left its 10 s sleep
  // because of the stop.
  EXPECT_EQ(record.take(), std::nullopt);
}

// `sleep` returns true when a stop cut it short or had already come, and false when the time ran
// out.
TEST_F(Trees, SleepWakesOnAStop) {
  auto tree = SpawnTree<Value>::make(recorded, "game", [](SpawnTreeNode) -> NoError { return Value{}; }).value();
  std::promise<std::pair<bool, Clock::duration>> slept;
  auto future = slept.get_future();
  std::latch sleeping(1);
  auto handle = tree.root().spawn_thread("session", [&](ThreadSpawnTreeNode& node) {
    auto started = Clock::now();
    // Counted down just before the sleep, so the stop may arrive slightly before `sleep` is
    // entered. The result is the same, as a sleep under a stopped node returns at once.
    sleeping.count_down();
    bool stopped = node.sleep(10s);
    slept.set_value({stopped, Clock::now() - started});
    return node.sleep(10s);  // already stopped: at once
  }).value();
  sleeping.wait();
  tree.root().stop(5s);
  auto [stopped, elapsed] = future.get();
  EXPECT_TRUE(stopped);
  // The bound lies well below the 10 s asked for, so a sleep that ran its full time could not pass
  // even on a slow machine.
  EXPECT_LT(elapsed, 5s);
  EXPECT_EQ(join(handle), true);

  // A stopped root still accepts a new thread; a spawn is refused once the parent has ended, as
  // the next test shows. What this nap returns is left unchecked.
  auto timed = tree.root().spawn_thread("nap", [](ThreadSpawnTreeNode& node) { return node.sleep(1ms); });
  EXPECT_TRUE(timed.has_value());
  // The first tree is already stopped, so running out of time has to be shown under a fresh one.
  auto other = SpawnTree<Value>::make(recorded, "other", [](SpawnTreeNode) -> NoError { return Value{}; }).value();
  auto nap = other.root().spawn_thread("nap", [](ThreadSpawnTreeNode& node) { return node.sleep(20ms); }).value();
  EXPECT_EQ(join(nap), false) << "the time ran out without a stop";
}

TEST_F(Trees, RefusedSpawnsLeaveTheLedgerUnchanged) {
  auto tree = SpawnTree<Value>::make(recorded, "watchers", [](SpawnTreeNode) -> NoError { return Value{}; }).value();
  // This thread has not entered a runtime, so there is nowhere to run the task and the spawn is
  // refused with the name it was given.
  auto no_runtime = tree.root().spawn_task("signal", [](SpawnTreeNode) -> asio::awaitable<void> { co_return; });
  ASSERT_FALSE(no_runtime.has_value());
  EXPECT_EQ(no_runtime.error(), (SpawnError{"signal", refused::NoRuntime{}}));
  // Had the refused task used up the name, this path would end in `#2`, as for the second
  // `assets-0` above.
  auto after = tree.root().spawn_thread("signal", [](ThreadSpawnTreeNode&) {}).value();
  EXPECT_EQ(after.node()->path, "watchers/signal") << "the refused task took no number";

  // A copy of the node outlives the tree, which is how a caller can come to spawn under a parent
  // that has ended.
  SpawnTreeNode root = tree.root();
  static_cast<void>(std::move(tree).finish(2s));
  { auto gone = std::move(tree); }
  auto late = root.spawn_thread("late", [](ThreadSpawnTreeNode&) {});
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error(), (SpawnError{"late", refused::ParentEnded{}}));
  EXPECT_EQ(error::json(late.error()), error::Json::parse(R"({"name":"late","refused":"ParentEnded"})"));
}

TEST_F(Trees, AFailedBuildStopsWhatItStartedAndLeavesNoScope) {
  // The thread writes to this local by reference, so it has to be done before the test returns.
  // The check below reads the flag without waiting, which holds because a failed `make` first
  // stops and waits for what the build started.
  std::atomic<bool> ended{false};
  auto failed = SpawnTree<Value>::make(recorded, "inner-app", [&](SpawnTreeNode root) -> NoError {
    auto handle = root.spawn_thread("loader", [&](ThreadSpawnTreeNode& node) {
      node.sleep(10s);
      ended.store(true);
    });
    return std::unexpected(7);
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), 7);
  EXPECT_TRUE(ended.load()) << "waited for before the build returned";
  // The same name gives the plain path again, so the failed build left no scope behind under it.
  auto again = SpawnTree<Value>::make(recorded, "inner-app", [](SpawnTreeNode) -> NoError { return Value{}; }).value();
  EXPECT_EQ(again.root().path(), "inner-app");
}

// Tasks on the runtime.
TEST_F(Trees, TasksEndWithSuccessPanicOrAbort) {
  // Needed for as long as tasks are spawned from this thread: `spawn_task` finds its runtime
  // through this guard.
  auto entered = runtime.handle().enter();
  auto tree = SpawnTree<Value>::make(recorded, "transport", [](SpawnTreeNode) -> NoError { return Value{}; }).value();
  runtime::Notify never;

  auto fine = tree.root().spawn_task("join", [](SpawnTreeNode) -> asio::awaitable<void> { co_return; }).value();
  auto failing = tree.root().spawn_task("receive", [](SpawnTreeNode) -> asio::awaitable<void> {
    // Suspends first, so the panic is raised when the runtime resumes the coroutine and not in its
    // first stretch. The boundary has to cover that too.
    co_await runtime::sleep_for(1ms);
    panic("receive failed");
  }).value();
  auto pending = tree.root().spawn_task("receive-end", [&](SpawnTreeNode) -> asio::awaitable<void> {
    co_await never.notified();
  }).value();

  EXPECT_TRUE(join(fine).has_value());
  auto failed = join(failing);
  ASSERT_FALSE(failed.has_value());
  // A task's error is a variant, because a task can end by abort as well as by panic; a thread's
  // handle gives the panic directly.
  ASSERT_TRUE(std::holds_alternative<task_error::Panicked>(failed.error()));
  EXPECT_EQ(std::get<task_error::Panicked>(failed.error()).panicked.message, "receive failed");

  EXPECT_FALSE(pending.try_take().has_value());
  // Nothing notifies `never`, so this abort is the one thing that can end the task. It is aimed at
  // the task's own node and leaves the root running, and the tree can then still finish with its
  // value.
  pending.node()->recorded->abort_under(pending.node(), {Clock::now(), Clock::now() + 1s});
  auto aborted = join(pending);
  ASSERT_FALSE(aborted.has_value());
  EXPECT_TRUE(std::holds_alternative<task_error::Aborted>(aborted.error()));

  auto value = std::move(tree).finish(2s);
  EXPECT_TRUE(value.has_value());
}

TEST_F(Trees, StoppingATreeAbortsItsTasksAndATaskAwaitsAnotherOnesEnd) {
  auto entered = runtime.handle().enter();
  runtime::Notify never;
  // Declared outside both trees: the first tree's build fills it, and a task of the second awaits
  // it.
  std::optional<Handle<void, TaskError>> blocked;
  // Both tasks run on the one worker: once a flag is seen, its task is suspended in its await (the
  // abort is posted to the same worker).
  std::atomic<bool> blocked_started{false};
  std::atomic<bool> watching{false};
  auto watched = SpawnTree<Value>::make(recorded, "transport", [&](SpawnTreeNode root) -> NoError {
    auto task = root.spawn_task("receive", [&](SpawnTreeNode) -> asio::awaitable<void> {
      blocked_started.store(true);
      co_await never.notified();
    });
    if (!task) return std::unexpected(1);
    blocked.emplace(std::move(*task));
    return Value{};
  }).value();

  std::promise<bool> saw_abort;
  // The watcher lives in a tree of its own, because finishing the watched tree would abort it
  // together with the task whose end it has to see.
  auto watchers = SpawnTree<Value>::make(recorded, "watchers", [](SpawnTreeNode) -> NoError { return Value{}; }).value();
  auto watcher = watchers.root().spawn_task("receive-end", [&](SpawnTreeNode) -> asio::awaitable<void> {
    watching.store(true);
    auto end = co_await blocked->wait();
    // The end is handed out once to an awaiting task as well: the first wait gives the aborted
    // end, the second an empty optional instead of suspending for good.
    auto again = co_await blocked->wait();
    saw_abort.set_value(end && !end->has_value() && std::holds_alternative<task_error::Aborted>(end->error()) &&
                        !again.has_value());
  }).value();

  ASSERT_TRUE(eventually([&] { return blocked_started.load() && watching.load(); }));
  auto finished = std::move(watched).finish(2s);
  EXPECT_TRUE(finished.has_value()) << "an aborted task ends in time";
  auto future = saw_abort.get_future();
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(future.get());
  EXPECT_TRUE(join(watcher).has_value());
}

TEST_F(Trees, RuntimeShutdownEndsPendingTasksWithAborted) {
  runtime::Notify never;
  std::optional<Handle<void, TaskError>> pending;
  std::atomic<bool> waiting{false};
  auto tree = SpawnTree<Value>::make(recorded, "watchers", [](SpawnTreeNode) -> NoError { return Value{}; }).value();
  {
    // The guard is needed for the spawn alone and is gone before the runtime shuts down.
    auto entered = runtime.handle().enter();
    pending.emplace(tree.root().spawn_task("signal", [&](SpawnTreeNode) -> asio::awaitable<void> {
      waiting.store(true);
      co_await never.notified();
    }).value());
  }
  ASSERT_TRUE(eventually([&] { return waiting.load(); }));
  EXPECT_EQ(runtime.shutdown(5s), runtime::Runtime::Shutdown::Done);
  // Taken with a single try and no polling: once `shutdown` returns Done, the ends of the aborted
  // tasks must already be published.
  auto end = pending->try_take();
  ASSERT_TRUE(end.has_value());
  ASSERT_FALSE(end->has_value());
  EXPECT_TRUE(std::holds_alternative<task_error::Aborted>(end->error()));
}

// Misuse that the types cannot rule out ends in a panic with its fixed message, caught by the
// nearest boundary like any other.
TEST_F(Trees, MisuseRaisesItsNamedPanic) {
  auto tree = SpawnTree<Value>::make(recorded, "game", [](SpawnTreeNode) -> NoError { return Value{}; }).value();
  ASSERT_TRUE(std::move(tree).finish(2s).has_value());
  // `finish` has taken the value out, so reading it panics; `isolate` turns that panic into an
  // error the test can look at.
  auto access = isolate([&] { return tree.value().live; });
  ASSERT_FALSE(access.has_value());
  EXPECT_EQ(access.error().message, "a SpawnTree's value is Some from `build` until `close`, `end` or the drop");

  // A record blocks threads while it waits under a node, so a task may not build one.
  auto entered = runtime.handle().enter();
  auto host = SpawnTree<Value>::make(recorded, "watchers", [](SpawnTreeNode) -> NoError { return Value{}; }).value();
  auto builder = host.root().spawn_task("stuck-notice", [](SpawnTreeNode) -> asio::awaitable<void> {
    static_cast<void>(StuckRecord::make(nullptr, 1s));
    co_return;
  }).value();
  auto end = join(builder);
  ASSERT_FALSE(end.has_value());
  ASSERT_TRUE(std::holds_alternative<task_error::Panicked>(end.error()));
  EXPECT_EQ(std::get<task_error::Panicked>(end.error()).panicked.message,
            "a StuckRecord built inside a task: a record and its scopes live on threads");
  // The refused record left nothing in the fixture's own one.
  EXPECT_EQ(recorded->take(), std::nullopt);
}

// Covers the two ways a publisher and its reader can miss each other: the reader closes before the
// end comes, or the publisher goes without publishing one.
TEST(SetOnce, AnEndPublishedAfterTheReaderClosedIsSettledBehindABoundary) {
  Value value;
  auto destroyed = value.destroyed;
  auto [cell, reader] = set_once<std::expected<Value, Panicked>>();
  EndGuard<Value, Panicked> guard(cell);
  EXPECT_FALSE(reader.close().has_value());
  // Nobody can take the value any more, so it is destroyed by the time `publish` returns. The
  // moved-from local does not count, which leaves exactly 1.
  guard.publish(std::move(value));
  EXPECT_EQ(destroyed->load(), 1);

  // A publisher that vanishes publishes the fixed missing end.
  auto [cell2, reader2] = set_once<std::expected<int, Panicked>>();
  { EndGuard<int, Panicked> vanished(cell2); }
  auto end = std::move(reader2).take();
  ASSERT_TRUE(end.has_value());
  ASSERT_FALSE(end->has_value());
  EXPECT_EQ(end->error().message, "a panic outside the thread body's catch");
  // No panic was raised here, so the missing end carries NoMatch in place of a capture.
  EXPECT_TRUE(std::holds_alternative<NoMatch>(end->error().capture.error()));
}

// Nothing ever notifies the condition variable, so both calls have to decide without a wake-up:
// the first by testing the value before it waits, the second by seeing that its deadline has
// passed.
TEST(WaitUntil, ReturnsAtOnceWhenTrueOrPastTheDeadline) {
  std::condition_variable cv;
  std::mutex mutex;
  int value = 1;
  EXPECT_TRUE(wait_until(cv, mutex, value, Clock::now() + 10s, [](int v) { return v == 1; }));
  EXPECT_FALSE(wait_until(cv, mutex, value, Clock::now() - 1s, [](int v) { return v == 2; }));
}

}  // namespace
}  // namespace vey_common::isolation::tree
