/*
 * Exercises the store that keeps records under a missile until something takes them or they grow
 * too old. Each test fills a fresh Waiting through wait, giving missile, tick and record, then
 * empties it by one of the ways out: take_hand_ons for burnouts and firings, take for one missile,
 * take_block for a range, or drop_past for age. What stays behind is checked as closely as what
 * comes out.
 */
#include "vey-client/src/play/picture/waiting.hpp"

#include <gtest/gtest.h>

#include "vey-client/tests/support/picture/fixture.hpp"

namespace vey_client::play::picture {
namespace {

using testing::missile;
using testing::ship;

vey_protocol::PdFire fire(std::uint16_t mount, std::uint64_t at) {
  return vey_protocol::PdFire{vey_protocol::MountRef{ship(1), mount}, vey_protocol::PdSeries{missile(at), 0}};
}

TEST(Waiting, HandOnsLeaveInArrivalOrderAndEndsStay) {
  Waiting waiting;
  waiting.wait(missile(7), 500, waiting_record::Gone{vey_protocol::missile_gone_why::Kind0{}});
  waiting.wait(missile(7), 501, waiting_record::Burnout{missile(7)});
  // The last arrival has the lowest tick, 499 after 501, so an order sorted by tick would fail the
  // checks below.
  waiting.wait(missile(7), 499, waiting_record::Firing{fire(2, 7)});

  const auto hand_ons = waiting.take_hand_ons(missile(7));
  ASSERT_EQ(hand_ons.size(), 2u);
  EXPECT_EQ(hand_ons[0].first, 501u);
  EXPECT_TRUE(std::holds_alternative<waiting_record::Burnout>(hand_ons[0].second));
  EXPECT_EQ(hand_ons[1].first, 499u);
  EXPECT_TRUE(std::holds_alternative<waiting_record::Firing>(hand_ons[1].second));

  ASSERT_EQ(waiting.for_missile(missile(7)).size(), 1u);
  EXPECT_TRUE(waiting.has_gone(missile(7)));
  EXPECT_TRUE(waiting.take_hand_ons(missile(7)).empty());
  EXPECT_EQ(waiting.take(missile(7)).size(), 1u);
  EXPECT_TRUE(waiting.empty());
}

TEST(Waiting, TakeBlockReturnsTheRangeByMissileThenArrival) {
  Waiting waiting;
  waiting.wait(missile(43), 10, waiting_record::Burnout{missile(43)});
  waiting.wait(missile(41), 12, waiting_record::Burnout{missile(41)});
  waiting.wait(missile(41), 11, waiting_record::Firing{fire(1, 41)});
  waiting.wait(missile(39), 10, waiting_record::Burnout{missile(39)});
  waiting.wait(missile(44), 10, waiting_record::Burnout{missile(44)});

  // Both ends of the range are included: 43 is taken, and the lower end may be a missile with no
  // records, as 40 is here.
  const auto block = waiting.take_block(missile(40), missile(43));
  ASSERT_EQ(block.size(), 3u);
  EXPECT_EQ(block[0].missile, missile(41));
  EXPECT_EQ(block[0].tick, 12u);
  EXPECT_EQ(block[1].missile, missile(41));
  EXPECT_EQ(block[1].tick, 11u);
  EXPECT_EQ(block[2].missile, missile(43));
  EXPECT_EQ(waiting.by_missile().size(), 2u);  // 39 and 44 stay
}

TEST(Waiting, RecordsExpireOnceTheRenderTickPassesThemByMoreThan24) {
  Waiting waiting;
  waiting.wait(missile(5), 100, waiting_record::Burnout{missile(5)});
  waiting.wait(missile(5), 101, waiting_record::Gone{vey_protocol::missile_gone_why::Kind3{}});
  // At 124 the record of tick 100 is exactly 24 old and stays; at 125 it is 25 old and goes, while
  // 101 lasts one tick longer.
  waiting.drop_past(124);
  EXPECT_EQ(waiting.for_missile(missile(5)).size(), 2u);
  waiting.drop_past(125);
  ASSERT_EQ(waiting.for_missile(missile(5)).size(), 1u);
  EXPECT_EQ(waiting.for_missile(missile(5))[0].first, 101u);
  waiting.drop_past(126);
  EXPECT_TRUE(waiting.empty());
}

TEST(Waiting, StaleTickEntriesAndTheLargestTicksAreHarmless) {
  Waiting waiting;
  waiting.wait(missile(5), 100, waiting_record::Burnout{missile(5)});
  (void)waiting.take(missile(5));
  waiting.wait(missile(5), 130, waiting_record::Burnout{missile(5)});
  waiting.drop_past(126);  // the stale entry at 100 finds nothing of tick 100
  EXPECT_EQ(waiting.for_missile(missile(5)).size(), 1u);

  // No tick lies above this one, so an expiry worked out as the tick plus 24 would not fit the
  // type. The record has age zero and must stay.
  const Tick last = std::numeric_limits<Tick>::max();
  waiting.wait(missile(6), last, waiting_record::Burnout{missile(6)});
  waiting.drop_past(last);
  EXPECT_EQ(waiting.for_missile(missile(6)).size(), 1u);
  EXPECT_EQ(waiting.earliest_burnout(missile(6)), last);
}

}  // namespace
}  // namespace vey_client::play::picture
