/*
 * Checks the bounded channel from plain threads and from runtime tasks, and the Latest cell beside
 * it. A send is tried without waiting and a refusal returns the value with its reason, while
 * receives poll, wait up to a limit or are awaited, and tell empty, timed out and closed apart.
 * Values already queued outlive the last sender, and Closed is reported after them. Moving an end
 * into a short-lived local destroys it at a known point, which is how several tests bring a close
 * about.
 */
#include "vey-common/src/runtime/channel.hpp"

#include "vey-common/src/runtime/latest.hpp"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "vey-common/tests/runtime/run_task.hpp"

namespace vey_common::runtime {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testing::run_task;

TEST(Channel, TrySendOnAFullChannelFailsAndHandsTheValueBack) {
  auto [tx, rx] = channel<std::string>(2);
  ASSERT_TRUE(tx.try_send("a").has_value());
  ASSERT_TRUE(tx.try_send("b").has_value());
  auto refused = tx.try_send("c");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().reason, SendRefusal::Full);
  EXPECT_EQ(refused.error().value, "c");
  EXPECT_EQ(tx.len(), 2u);

  // Taking "a" frees one of the two places, so the same value that was refused now goes in behind
  // "b".
  EXPECT_EQ(rx.try_recv(), "a");
  EXPECT_TRUE(tx.try_send("c").has_value());
  EXPECT_EQ(rx.try_recv(), "b");
  EXPECT_EQ(rx.try_recv(), "c");
  // The sender is still alive, so a drained channel reports Empty and not Closed.
  EXPECT_EQ(rx.try_recv(), std::unexpected(RecvFailure::Empty));
}

TEST(Channel, ClosingIsSeenByBothEnds) {
  {  // The receiver goes: every sender is refused with its value.
    auto [tx, rx] = channel<int>(4);
    Sender<int> second = tx;
    { auto gone = std::move(rx); }
    EXPECT_TRUE(tx.is_closed());
    auto refused = second.try_send(7);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().reason, SendRefusal::Closed);
    EXPECT_EQ(refused.error().value, 7);
  }
  {  // Every sender goes: what was queued is still received, then Closed without waiting.
    auto [tx, rx] = channel<int>(4);
    // The copy counts as a sender of its own: with tx gone, it can still send 2, and the channel
    // closes when it goes too.
    Sender<int> second = tx;
    ASSERT_TRUE(tx.try_send(1).has_value());
    { auto gone = std::move(tx); }
    ASSERT_TRUE(second.try_send(2).has_value());
    { auto gone = std::move(second); }
    EXPECT_EQ(rx.try_recv(), 1);
    EXPECT_EQ(rx.recv_for(10s), 2);
    auto started = Clock::now();
    EXPECT_EQ(rx.recv_for(10s), std::unexpected(RecvFailure::Closed));
    // The bound lies well below the 10 s limit, so passing shows that the close ended the wait and
    // not the time-out.
    EXPECT_LT(Clock::now() - started, 5s);
  }
  {  // A sender closes explicitly; the receiver's close refuses later sends.
    auto [tx, rx] = channel<int>(4);
    tx.close();
    EXPECT_EQ(rx.try_recv(), std::unexpected(RecvFailure::Closed));
    auto [tx2, rx2] = channel<int>(4);
    rx2.close();
    EXPECT_EQ(tx2.try_send(3).error().reason, SendRefusal::Closed);
  }
}

TEST(Channel, ATaskWaitingToReceiveLearnsOfTheClose) {
  auto runtime = Runtime::start().value();
  auto [tx, rx] = channel<int>(4);
  std::promise<std::expected<int, RecvFailure>> result;
  auto future = result.get_future();
  // The lambda takes its references as parameters, which the coroutine frame keeps. Captures would
  // live in the temporary lambda, which is gone after this statement while the task still runs.
  runtime.handle().spawn([](Receiver<int>& rx, std::promise<std::expected<int, RecvFailure>>& result)
                             -> asio::awaitable<void> { result.set_value(co_await rx.recv()); }(rx, result));
  // Gives the task time to be waiting in recv before the sender goes. A slower task finds the
  // channel already closed and gets the same answer.
  std::this_thread::sleep_for(20ms);
  { auto gone = std::move(tx); }
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(future.get(), std::unexpected(RecvFailure::Closed));
}

TEST(Channel, ReceiveWithATimeOutReturnsOnTime) {
  auto [tx, rx] = channel<int>(1);
  auto started = Clock::now();
  // tx stays in scope, so the channel is open and the wait can end by the clock alone.
  EXPECT_EQ(rx.recv_for(40ms), std::unexpected(RecvFailure::TimedOut));
  auto waited = Clock::now() - started;
  EXPECT_GE(waited, 40ms);
  EXPECT_LT(waited, 5s);

  auto runtime = Runtime::start().value();
  auto [failure, task_waited] = run_task(
      runtime.handle(), [](Receiver<int>& rx) -> asio::awaitable<std::pair<RecvFailure, Clock::duration>> {
        auto started = Clock::now();
        // recv_until takes a point in time where recv_for takes a duration. Nothing is ever sent,
        // so reading error() below is valid.
        auto got = co_await rx.recv_until(started + 40ms);
        co_return std::pair{got.error(), Clock::now() - started};
      }(rx));
  EXPECT_EQ(failure, RecvFailure::TimedOut);
  EXPECT_GE(task_waited, 40ms);
  EXPECT_LT(task_waited, 5s);
}

// Several producer threads and one consumer, once as a thread and once as a task: every value
// arrives exactly once and in its producer's order, whatever refusals the full channel made.
class ManyProducers : public ::testing::TestWithParam<bool> {};

TEST_P(ManyProducers, DeliverEveryValueInEachProducersOrder) {
  constexpr int kProducers = 4;
  constexpr int kEach = 2000;
  auto [tx, rx] = channel<std::pair<int, int>>(8);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    // Each thread owns a copy of the sender, destroyed when the thread ends. With the test's own
    // tx dropped below, the channel closes after the last producer, and that close is what ends
    // the consumer's loop.
    producers.emplace_back([p, tx = tx] mutable {
      for (int i = 0; i < kEach;) {
        // The index moves on only after a successful send, so a refused value is retried before
        // its successor and the order holds. With 8000 values passing through 8 places, the
        // producers can outrun the consumer.
        if (tx.try_send({p, i}).has_value()) {
          ++i;
        } else {
          std::this_thread::yield();
        }
      }
    });
  }
  { auto gone = std::move(tx); }

  std::map<int, std::vector<int>> seen;
  if (GetParam()) {
    auto runtime = Runtime::start().value();
    seen = run_task(runtime.handle(), [](Receiver<std::pair<int, int>>& rx)
                                          -> asio::awaitable<std::map<int, std::vector<int>>> {
      std::map<int, std::vector<int>> seen;
      for (;;) {
        auto got = co_await rx.recv();
        // Any failure ends the loop here; had it come too early, the counts checked below would
        // fall short.
        if (!got) co_return seen;
        seen[got->first].push_back(got->second);
      }
    }(rx));
  } else {
    for (;;) {
      auto got = rx.recv_for(10s);
      if (!got) {
        EXPECT_EQ(got.error(), RecvFailure::Closed);
        break;
      }
      seen[got->first].push_back(got->second);
    }
  }
  // Joining must come after the receiving loop: producers spin while the channel is full, so
  // joining first would never return.
  for (auto& producer : producers) producer.join();
  ASSERT_EQ(seen.size(), std::size_t{kProducers});
  for (auto& [producer, values] : seen) {
    ASSERT_EQ(values.size(), std::size_t{kEach}) << "producer " << producer;
    // With the size fixed at 2000, finding i at each position i rules out loss, duplicates and
    // reordering together.
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(values[i], i) << "producer " << producer;
  }
}

// The generator names the cases Thread for false and Task for true in place of their index.
INSTANTIATE_TEST_SUITE_P(Receivers, ManyProducers, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Task" : "Thread"; });

TEST(Latest, AReaderSeesOnlyTheNewestValue) {
  Latest<std::string> cell;
  EXPECT_EQ(cell.get(), std::nullopt);
  cell.set("first");
  cell.set("second");
  EXPECT_EQ(cell.get(), "second");
  EXPECT_EQ(cell.get(), "second") << "reading does not empty the cell";
}

}  // namespace
}  // namespace vey_common::runtime
