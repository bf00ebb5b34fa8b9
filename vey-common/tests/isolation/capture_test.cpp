#include "vey-common/src/isolation/capture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <barrier>
#include <exception>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "vey-common/src/isolation/depth.hpp"
#include "vey-common/src/isolation/isolate.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/isolation/panic_hook.hpp"
#include "vey-common/src/thread/identity.hpp"
#include "vey-common/tests/isolation/recording_reporter.hpp"

namespace vey_common::isolation {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;
using testing::location_of;

class Matching : public testing::ReportedPanics {};

// Runs `during` while the panic that is being raised unwinds: its capture is queued by then, and
// the catch has not looked yet.
template <class F>
struct WhileUnwinding {
  F during;
  ~WhileUnwinding() { during(); }
};
template <class F>
WhileUnwinding(F) -> WhileUnwinding<F>;

// A panic caught outside the boundary steps leaves its capture in the queue, as a panic carried
// elsewhere would.
std::exception_ptr stray_panic(const char* message, std::source_location where) {
  const Depth depth = Depth::raise();
  try {
    panic(std::string(message), where);
  } catch (const PanicException&) {
    return std::current_exception();
  }
  return nullptr;
}

TEST_F(Matching, SameMessageOnTwoThreadsGoesToEachThreadsOwnCapture) {
  std::barrier both_raised(2);
  struct Seen {
    std::expected<void, Panicked> result;
    std::source_location where;
    std::uint64_t thread_id = 0;
  };
  Seen first;
  Seen second;
  // Each thread waits, with its capture queued, until the other has raised too, so both captures
  // fit both catches by message and number; only the thread tells them apart.
  auto run = [&](Seen& seen, bool is_first) {
    seen.thread_id = thread::this_thread_id();
    seen.result = isolate([&] {
      WhileUnwinding wait{[&] { both_raised.arrive_and_wait(); }};
      if (is_first) {
        seen.where = std::source_location::current();
        panic("same words", seen.where);
      }
      seen.where = std::source_location::current();
      panic("same words", seen.where);
    });
  };
  std::thread a(run, std::ref(first), true);
  std::thread b(run, std::ref(second), false);
  a.join();
  b.join();
  for (const Seen* seen : {&first, &second}) {
    ASSERT_FALSE(seen->result.has_value());
    ASSERT_TRUE(seen->result.error().capture.has_value());
    EXPECT_EQ(seen->result.error().capture->location, location_of(seen->where));
    EXPECT_EQ(seen->result.error().capture->thread_id, seen->thread_id);
  }
  EXPECT_NE(first.where.line(), second.where.line());
}

TEST_F(Matching, AnEarlierCaptureOfTheSameThreadAndMessageIsNotTaken) {
  const auto earlier = std::source_location::current();
  ASSERT_NE(stray_panic("repeated", earlier), nullptr);
  std::source_location inside;
  auto done = isolate([&] {
    inside = std::source_location::current();
    panic("repeated", inside);
  });
  ASSERT_FALSE(done.has_value());
  ASSERT_TRUE(done.error().capture.has_value());
  EXPECT_EQ(done.error().capture->location, location_of(inside));
  EXPECT_THAT(queued_locations(), ElementsAre(location_of(earlier)));
}

// Panics raised on workers and carried to the waiting thread, which rethrows the first one
// without the hook (as the data-parallel pool does).
struct CarriedCase {
  const char* name;
  std::vector<int> worker_sites;  // which of two raise sites each worker uses
  bool ambiguous;
};

TEST_F(Matching, PanicsCarriedFromWorkersAreAttachedOrAmbiguous) {
  const std::source_location sites[] = {
      std::source_location::current(),
      std::source_location::current(),
  };
  ASSERT_NE(location_of(sites[0]), location_of(sites[1]));
  const CarriedCase cases[] = {
      {"one worker", {0}, false},
      {"two workers, one site", {1, 1}, false},
      {"two workers, two sites", {1, 0}, true},
  };
  for (const CarriedCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::vector<std::exception_ptr> carried(c.worker_sites.size());
    std::vector<std::uint64_t> worker_ids(c.worker_sites.size());
    auto done = isolate([&] {
      // One after the other, so that the newest capture is the last worker's.
      for (std::size_t i = 0; i < c.worker_sites.size(); ++i) {
        std::thread([&, i] {
          thread::set_this_thread_name("worker-" + std::to_string(i));
          worker_ids[i] = thread::this_thread_id();
          carried[i] = stray_panic("job failed", sites[c.worker_sites[i]]);
        }).join();
      }
      std::rethrow_exception(carried.front());
    });
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message, "job failed");
    if (c.ambiguous) {
      ASSERT_FALSE(done.error().capture.has_value());
      const auto* ambiguous = std::get_if<Ambiguous>(&done.error().capture.error());
      ASSERT_NE(ambiguous, nullptr);
      EXPECT_THAT(ambiguous->locations, UnorderedElementsAreArray({location_of(sites[0]), location_of(sites[1])}));
      EXPECT_LT(ambiguous->locations[0], ambiguous->locations[1]) << "ascending byte order";
      EXPECT_EQ(queued_locations().size(), 2u) << "both captures stay queued";
    } else {
      ASSERT_TRUE(done.error().capture.has_value());
      const PanicCapture& capture = *done.error().capture;
      EXPECT_EQ(capture.location, location_of(sites[c.worker_sites.back()]));
      // With several fits the newest wins: the last worker's.
      EXPECT_EQ(capture.thread_id, worker_ids.back());
      EXPECT_EQ(capture.thread, "worker-" + std::to_string(c.worker_sites.size() - 1));
    }
  }
}

TEST_F(Matching, AnEvictedCaptureIsLostUnlessTheOwnOneSurvived) {
  struct Row {
    int later_captures;
    bool lost;
  };
  for (const Row row : {Row{static_cast<int>(isolation::kCapturesKept) - 1, false},
                        Row{static_cast<int>(isolation::kCapturesKept), true}}) {
    SCOPED_TRACE(row.later_captures);
    SetUp();
    std::uint64_t own_sequence = 0;
    auto done = isolate([&] {
      // The later captures come after the catch began and after the panic's own capture.
      WhileUnwinding flood{[&] {
        own_sequence = captures_made();
        for (int i = 0; i < row.later_captures; ++i) {
          static_cast<void>(stray_panic("filler", std::source_location::current()));
        }
      }};
      panic("target");
    });
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message, "target");
    if (row.lost) {
      ASSERT_FALSE(done.error().capture.has_value());
      EXPECT_TRUE(std::holds_alternative<Lost>(done.error().capture.error()));
      EXPECT_EQ(isolation::newest_lost(), own_sequence);
    } else {
      ASSERT_TRUE(done.error().capture.has_value());
      EXPECT_EQ(done.error().capture->sequence, own_sequence);
    }
  }
}

TEST_F(Matching, AQueueHeldTooLongGivesLostOrNoMatch) {
  // The queue's lock is held from before the panic until the hook has given up; then it is either
  // released before the catch looks (the dropped capture shows as Lost) or kept (NoMatch).
  for (const bool release_before_catch : {true, false}) {
    SCOPED_TRACE(release_before_catch);
    SetUp();
    auto held = isolation::lock_captures();
    ASSERT_TRUE(held.has_value());
    std::promise<void> hook_done;
    std::promise<void> released;
    std::future<void> released_seen = released.get_future();
    std::expected<void, Panicked> result;
    std::thread panicking([&] {
      result = isolate([&] {
        WhileUnwinding tell{[&] {
          hook_done.set_value();
          if (release_before_catch) {
            released_seen.wait();
          }
        }};
        panic("held up");
      });
    });
    hook_done.get_future().wait();
    if (release_before_catch) {
      held.reset();
      released.set_value();
      panicking.join();
    } else {
      panicking.join();
      held.reset();
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "held up");
    ASSERT_FALSE(result.error().capture.has_value());
    if (release_before_catch) {
      EXPECT_TRUE(std::holds_alternative<Lost>(result.error().capture.error()));
    } else {
      EXPECT_TRUE(std::holds_alternative<NoMatch>(result.error().capture.error()));
    }
    EXPECT_TRUE(queued_locations().empty()) << "the capture was dropped, not queued late";
  }
}

}  // namespace
}  // namespace vey_common::isolation
