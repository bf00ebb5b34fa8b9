// The stop's clock and deadline thread: the end runs once a stop is old enough, and never once the
// owner closed the clock.
#include "vey-client/src/supervisor/stop_deadline.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "vey-common/src/isolation/record.hpp"

namespace vey_client::supervisor {
namespace {

using Clock = std::chrono::steady_clock;

using vey_common::isolation::record::StuckRecord;

TEST(StopDeadline, EndsTheRunOnceTheStopIsOldEnoughAndNotBefore) {
  StuckRecord record = StuckRecord::make([] {}, std::chrono::seconds(3)).value();
  auto clock = std::make_shared<StopClock>();
  std::promise<Clock::time_point> ended;
  auto deadline = StopDeadline::start(record.recorded(), clock, [&] { ended.set_value(Clock::now()); });
  ASSERT_TRUE(deadline.has_value());
  const auto armed = Clock::now();
  clock->arm(armed, vey_common::signal::Signal::Terminate);
  auto at = ended.get_future();
  ASSERT_EQ(at.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  EXPECT_GE(at.get() - armed, kStopDeadline);
}

TEST(StopDeadline, AClosedClockNeverEndsTheRun) {
  for (const bool armed : {false, true}) {
    SCOPED_TRACE(armed ? "armed, then closed" : "closed unarmed");
    StuckRecord record = StuckRecord::make([] {}, std::chrono::seconds(3)).value();
    auto clock = std::make_shared<StopClock>();
    std::atomic<bool> ended{false};
    {
      auto deadline = StopDeadline::start(record.recorded(), clock, [&] { ended = true; });
      ASSERT_TRUE(deadline.has_value());
      if (armed) clock->arm(Clock::now(), vey_common::signal::Signal::Interrupt);
    }  // the owner's drop closes the clock and waits for the thread
    EXPECT_FALSE(ended);
    EXPECT_FALSE(clock->await_deadline(Clock::now() + kStopDeadline));
  }
}

}  // namespace
}  // namespace vey_client::supervisor
