// The supervision of a run: a stuck body wakes the notice once (kept as a permit when nobody waits
// yet), the end takes the stuck paths, and a passed deadline does not wait for a busy worker.
#include "vey-common/src/run/supervision.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <atomic>
#include <future>
#include <latch>
#include <thread>

#include "vey-common/src/error/error.hpp"
#include "vey-common/src/error/json.hpp"

namespace vey_common::run {
namespace {

using namespace std::chrono_literals;
using isolation::record::Clock;
using isolation::record::Gone;
using isolation::record::StuckPath;

TEST(Supervision, AStuckBodyWakesTheNoticeAndTheEndTakesItsPath) {
  Supervision supervision = Supervision::build().value();
  const auto& recorded = supervision.stuck().recorded();
  auto root = recorded->enter_scope(nullptr, "watchers");
  auto body = recorded->enter_body(root, "signal").value();
  std::optional<Gone> gone(std::in_place, recorded, body->id);
  isolation::record::stop(root, 20ms);

  // Nobody waits on the notice yet: the wake is kept for the task that comes later.
  ASSERT_TRUE(recorded->wait_under(root, Clock::now() + 100ms).has_value());
  std::future<bool> noticed = asio::co_spawn(
      supervision.runtime().executor(),
      [notice = supervision.notice()]() -> asio::awaitable<bool> {
        co_return co_await notice->notified_until(Clock::now() + 10s);
      },
      asio::use_future);
  EXPECT_TRUE(noticed.get());

  auto stuck = std::move(supervision).end(Clock::now() + 3s);
  ASSERT_TRUE(stuck.has_value());
  EXPECT_EQ(stuck->paths, (std::vector<StuckPath>{{"watchers/signal", 20ms}}));
  gone.reset();
  recorded->leave_scope(root);
}

TEST(Supervision, AnEndPastItsDeadlineDoesNotWaitForABusyWorkerAndStillTakesThePaths) {
  Supervision supervision = Supervision::build().value();
  const auto& recorded = supervision.stuck().recorded();
  auto root = recorded->enter_scope(nullptr, "transport");
  auto body = recorded->enter_body(root, "receive").value();
  auto gone = std::make_shared<Gone>(recorded, body->id);
  isolation::record::stop(root, 10ms);
  ASSERT_TRUE(recorded->wait_under(root, Clock::now() + 100ms).has_value());

  // The worker stays busy until the end has returned: an end that waited for it would never return.
  auto release = std::make_shared<std::latch>(1);
  std::atomic<bool> busy{false};
  ASSERT_TRUE(supervision.runtime().post([release, &busy] {
    busy.store(true);
    release->wait();
  }));
  while (!busy.load()) std::this_thread::sleep_for(1ms);

  auto stuck = std::move(supervision).end(Clock::now() - 1s);
  ASSERT_TRUE(stuck.has_value());
  EXPECT_EQ(stuck->paths, (std::vector<StuckPath>{{"transport/receive", 10ms}}));
  release->count_down();
  gone.reset();
  recorded->leave_scope(root);
}

TEST(SupervisionError, FormsAndTheTopErrorsTypeName) {
  struct Case {
    SupervisionError error;
    const char* json;
  };
  const Case cases[] = {
      {supervision_error::Runtime{error::IoFailure::os(EMFILE)},
       R"j({"Runtime":{"kind":"TooManyOpenFiles","message":"Too many open files (os error 24)","os_code":24}})j"},
      {supervision_error::Spawn{isolation::SpawnError{"stuck-sweeper", isolation::refused::Os{error::IoFailure::os(EAGAIN)}}},
       R"j({"Spawn":{"name":"stuck-sweeper","refused":{"Os":{"kind":"WouldBlock","message":"Resource temporarily unavailable (os error 11)","os_code":11}}}})j"},
      {supervision_error::Signal{signal::SignalError{signal::Signal::Interrupt, error::IoFailure::os(EINVAL)}},
       R"j({"Signal":{"signal":"Interrupt","source":{"kind":"InvalidInput","message":"Invalid argument (os error 22)","os_code":22}}})j"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error::compact(error::json(c.error)), c.json);
    const error::VEYError top = error::escalate(SupervisionError(c.error));
    EXPECT_EQ(top.type_name(), "vey_common::run::SupervisionError");
    EXPECT_EQ(error::compact(top.error().json()), c.json);
  }
}

}  // namespace
}  // namespace vey_common::run
