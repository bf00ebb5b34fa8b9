/*
 * Checks the boundary that turns a panic into an error value. A body runs one depth level up; if
 * it returns, its state and result go to the caller, and if it panics, the caller gets the message
 * and, where there is one, the matching capture. Values left behind by a panic are closed
 * afterwards, and a panic in that closing is reported without replacing the first one. The fixture
 * records the reports, and the depth must be back at its old value after each boundary.
 */
#include "vey-common/src/isolation/isolate.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "vey-common/src/isolation/depth.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/isolation/panic_hook.hpp"
#include "vey-common/src/thread/identity.hpp"
#include "vey-common/tests/isolation/recording_reporter.hpp"

namespace vey_common::isolation {
namespace {

using ::testing::ElementsAre;
using testing::location_of;

class Boundary : public testing::ReportedPanics {};

TEST_F(Boundary, NormalReturnHandsBackStateAndResultAndRestoresTheDepth) {
  const std::uint32_t before = isolate_depth();
  std::uint32_t depth_inside = 0;
  // The state and the extra argument are handed to the body by reference. The state 1, 2 gains 10,
  // so the body returns a size of 3 and the caller gets the changed vector back.
  auto done = isolate(std::vector<int>{1, 2}, 10, [&](std::vector<int>& state, int& add) {
    depth_inside = isolate_depth();
    state.push_back(add);
    return static_cast<int>(state.size());
  });
  ASSERT_TRUE(done.has_value());
  EXPECT_THAT(done->state, ElementsAre(1, 2, 10));
  EXPECT_EQ(done->result, 3);
  EXPECT_EQ(depth_inside, before + 1);
  EXPECT_EQ(isolate_depth(), before);

  auto plain = isolate([] { return std::string("fine"); });
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain, "fine");
  EXPECT_EQ(isolate_depth(), before);
  EXPECT_TRUE(reported().empty());
}

TEST_F(Boundary, NestedPanicIsCaughtByTheInnerBoundaryWithItsCapture) {
  std::source_location where;
  std::expected<void, Panicked> inner;
  auto outer = isolate([&] {
    inner = isolate([&] {
      where = std::source_location::current();
      panic("inner trouble", where);
    });
    // Runs after the inner boundary has caught its panic. The depth must be down to 1 here, the
    // outer boundary's own level.
    return isolate_depth();
  });
  ASSERT_TRUE(outer.has_value()) << "the outer boundary sees a normal return";
  EXPECT_EQ(*outer, 1u);
  ASSERT_FALSE(inner.has_value());
  EXPECT_EQ(inner.error().message, "inner trouble");
  ASSERT_TRUE(inner.error().capture.has_value());
  const PanicCapture& capture = *inner.error().capture;
  EXPECT_EQ(capture.location, location_of(where));
  EXPECT_EQ(capture.message, "inner trouble");
  EXPECT_EQ(capture.thread, isolation::kUnnamedThread) << "nobody named the test's thread";
  EXPECT_EQ(capture.thread_id, thread::this_thread_id());
  ASSERT_NE(capture.backtrace, nullptr);
  EXPECT_FALSE(capture.backtrace->frames().empty());
  EXPECT_EQ(isolate_depth(), 0u);
  EXPECT_THAT(reported_messages(), ElementsAre("inner trouble"));
  EXPECT_TRUE(queued_locations().empty()) << "the boundary took its capture";
}

struct Unusual {
  int code;
};

// One way to raise, the message it must give, and whether a capture belongs to it.
struct PayloadCase {
  const char* name;
  void (*raise)();
  const char* message;
  bool has_capture;  // only panics that went through panic() have one
};

const PayloadCase kPayloadCases[] = {
    {"static text", [] { panic("static words"); }, "static words", true},
    {"owned text", [] { panic(std::string("owned ") + "words"); }, "owned words", true},
    {"string through panic_any", [] { panic_any(std::string("any words")); }, "any words", true},
    {"other value", [] { panic_any(Unusual{7}); }, kNonTextPayload.data(), true},
    {"foreign exception", [] { throw std::runtime_error("not a panic"); }, kNonTextPayload.data(), false},
    {"foreign non-class", [] { throw 42; }, kNonTextPayload.data(), false},
};

TEST_F(Boundary, PayloadsGiveTheirTextOrTheOnePlaceholder) {
  for (const PayloadCase& c : kPayloadCases) {
    SCOPED_TRACE(c.name);
    auto done = isolate([&] { c.raise(); });
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message, c.message);
    EXPECT_EQ(done.error().capture.has_value(), c.has_capture);
    if (!c.has_capture) {
      // A plain throw does not go through panic(), so no capture was queued for it. The result
      // must be NoMatch, not Lost.
      EXPECT_TRUE(std::holds_alternative<NoMatch>(done.error().capture.error()));
    }
  }
  EXPECT_EQ(isolate_depth(), 0u);
}

// A value whose close step panics; a chain of them panics once per link.
struct ClosePanics {
  // How many panics close() can still cause: each one above 1 throws a payload with one link
  // fewer, and the last throws plain text.
  int links;
  // Shared by the whole chain, so the count covers every link.
  std::shared_ptr<int> closes;
  void close() {
    ++*closes;
    if (links > 1) {
      panic_any(ClosePanics{links - 1, closes});
    }
    panic(std::string("closing failed, last link"));
  }
};

TEST_F(Boundary, PanickingPayloadDestructionIsReportedAndKeepsTheFirstPanicked) {
  struct Row {
    int links;
    std::vector<std::string> messages;
  };
  // A ClosePanics payload is not text, so it is reported as the placeholder. With links 3, the
  // body's panic and the closings of links 3 and 2 give three placeholders. Closing link 1 gives
  // the text, which makes four reports from three closings.
  const std::string placeholder(kNonTextPayload);
  const Row rows[] = {
      {1, {placeholder, "closing failed, last link"}},
      {3, {placeholder, placeholder, placeholder, "closing failed, last link"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.links);
    // Each row expects only its own messages, so the recorded reports must start afresh.
    SetUp();
    auto closes = std::make_shared<int>(0);
    auto done = isolate([&] { panic_any(ClosePanics{row.links, closes}); });
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message, placeholder);
    EXPECT_EQ(*closes, row.links);
    EXPECT_EQ(reported_messages(), row.messages);
    // Every further panic was raised while the depth was still up: each has its own capture.
    for (const Panicked& p : reported()) {
      EXPECT_TRUE(p.capture.has_value()) << p.message;
    }
    EXPECT_EQ(isolate_depth(), 0u);
  }
}

// A state whose closing also panics. The flag is set before the panic, so the test can tell that
// close() ran.
struct StateClosePanics {
  std::shared_ptr<bool> closed;
  void close() {
    *closed = true;
    panic("state close failed");
  }
};

// The caller sees only the body's panic. The failure in closing the state comes second and appears
// in the reports alone.
TEST_F(Boundary, StateIsClosedBehindTheCatchWhenTheBodyPanics) {
  auto closed = std::make_shared<bool>(false);
  auto done = isolate(StateClosePanics{closed}, 0, [](StateClosePanics&, int) { panic("body failed"); });
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().message, "body failed");
  EXPECT_TRUE(*closed);
  EXPECT_THAT(reported_messages(), ElementsAre("body failed", "state close failed"));

  // A body that returns leaves the state to the caller, unclosed.
  *closed = false;
  auto kept = isolate(StateClosePanics{closed}, 0, [](StateClosePanics&, int) {});
  EXPECT_TRUE(kept.has_value());
  EXPECT_FALSE(*closed);
}

struct Closes {
  std::shared_ptr<int> count;
  bool fail;
  void close() {
    ++*count;
    if (fail) {
      panic("drop failed");
    }
  }
};

// Here the closing is the body of the boundary, so its panic is the error handed back, unlike a
// state's closing after a failed body.
TEST_F(Boundary, DropIsolatedClosesOnceAndReportsAPanic) {
  auto count = std::make_shared<int>(0);
  EXPECT_TRUE(drop_isolated(Closes{count, false}).has_value());
  EXPECT_EQ(*count, 1);

  auto dropped = drop_isolated(Closes{count, true});
  ASSERT_FALSE(dropped.has_value());
  EXPECT_EQ(dropped.error().message, "drop failed");
  EXPECT_TRUE(dropped.error().capture.has_value());
  EXPECT_EQ(*count, 2) << "a value is closed once, not again as the boundary's state";
  EXPECT_THAT(reported_messages(), ElementsAre("drop failed"));
}

// wake() can be called only on an rvalue, so the waker has to be moved into the call that uses it
// up.
struct Waker {
  std::shared_ptr<int> wakes;
  void wake() && {
    ++*wakes;
    panic("wake failed");
  }
};

TEST_F(Boundary, WakeIsolatedReportsAPanicAndCarriesOn) {
  auto wakes = std::make_shared<int>(0);
  wake_isolated(Waker{wakes});
  // A plain callable is accepted as a waker too. It runs after the failed one, which shows that
  // the earlier panic did not escape.
  wake_isolated([wakes] { ++*wakes; });
  EXPECT_EQ(*wakes, 2);
  EXPECT_THAT(reported_messages(), ElementsAre("wake failed"));
  EXPECT_EQ(isolate_depth(), 0u);
}

TEST(Depth, SaturatesAtTheTopAndNeverGoesBelowZero) {
  constexpr std::uint32_t kTop = std::numeric_limits<std::uint32_t>::max();
  // Sets this thread's counter directly, since the limit cannot be reached by nesting.
  internal::isolate_depth = kTop;
  {
    const Depth depth = Depth::raise();
    EXPECT_EQ(isolate_depth(), kTop);
  }
  // At the top the raise adds nothing, but its end still takes one off, so the depth finishes one
  // below where it started.
  EXPECT_EQ(isolate_depth(), kTop - 1);

  internal::isolate_depth = 0;
  {
    const Depth depth = Depth::raise();
    // The guard's end now finds 0 instead of 1. Subtracting from an unsigned 0 would wrap round to
    // the largest value.
    internal::isolate_depth = 0;  // lowered by someone else meanwhile
  }
  EXPECT_EQ(isolate_depth(), 0u);
}

}  // namespace
}  // namespace vey_common::isolation
