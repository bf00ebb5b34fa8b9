// The pace of redraws after a frame, on a clock the test moves: where present returns at once the
// frames keep to the display's refresh slots, and where present waits (or a frame is slow) the next
// frame begins at once.
#include "vey-client/src/inner_app/frame_pace.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vey_client::inner_app {
namespace {

using namespace std::chrono_literals;

constexpr Instant kStart{std::chrono::hours(3)};

TEST(RefreshInterval, IsOneRefreshOfTheDisplayAndSixtyHertzWhenUnknown) {
  struct Case {
    int hz;
    Duration interval;
  };
  for (const Case c : {Case{60, 16'666'666ns}, Case{144, 6'944'444ns}, Case{30, 33'333'333ns}, Case{0, 16'666'666ns},
                       Case{-1, 16'666'666ns}}) {
    EXPECT_EQ(refresh_interval(c.hz), c.interval) << c.hz;
  }
}

// A loop on the test's clock: each frame begins when its redraw is due (plus the wake's lateness),
// takes `drawing`, and asks the next at the pace's instant. Gives each frame's start.
std::vector<Instant> run_frames(FramePace& pace, Duration interval, Duration drawing, Duration late, int frames) {
  std::vector<Instant> starts;
  Instant now = kStart;
  for (int i = 0; i < frames; ++i) {
    const Instant began = now;
    starts.push_back(began);
    now += drawing;
    const Instant due = pace.next(began, interval);
    if (due > now) now = due + late;
  }
  return starts;
}

TEST(FramePace, WherePresentDoesNotWaitFramesKeepToTheRefreshSlotsThoughEachWakeIsLate) {
  const Duration interval = refresh_interval(60);
  FramePace pace;
  // 2 ms of drawing, each wake 0.9 ms late (the loop sleeps in whole milliseconds).
  const auto starts = run_frames(pace, interval, 2ms, 900us, 601);
  // 600 refreshes later: 10 s of a 60 Hz display, to within one wake's lateness, not 600 late wakes.
  EXPECT_EQ(starts.back() - starts.front(), 600 * interval + 900us);
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], interval) << i;
}

TEST(FramePace, AFrameThatTookARefreshOrMoreIsFollowedAtOnce) {
  const Duration interval = refresh_interval(60);
  for (const Duration drawing : {interval, Duration(interval + 1ms), Duration(40ms)}) {
    FramePace pace;
    Instant now = kStart;
    for (int i = 0; i < 20; ++i) {
      const Instant began = now;
      now += drawing;  // a present that waited for the display, or a slow frame
      EXPECT_LE(pace.next(began, interval), now) << drawing.count() << " frame " << i;
    }
  }
}

TEST(FramePace, AfterAPauseOrAFrameDrawnAheadTheSlotsFollowTheNewFrame) {
  const Duration interval = refresh_interval(60);
  FramePace pace;
  EXPECT_EQ(pace.next(kStart, interval), kStart + interval);
  // No frame for five seconds (the window was hidden): the next slot is a refresh after this one.
  const Instant back = kStart + 5s;
  EXPECT_EQ(pace.next(back, interval), back + interval);
  // A frame drawn before its slot (a resize asks one at once) takes that slot's place.
  EXPECT_EQ(pace.next(back + interval - 3ms, interval), back + 2 * interval);
  EXPECT_EQ(pace.next(back + 2 * interval, interval), back + 3 * interval);
}

}  // namespace
}  // namespace vey_client::inner_app
